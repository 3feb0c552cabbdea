#include "screens/sales/sales_history_state.h"

#include "core/failure.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace orvel {

int SalesTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SalesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SalesTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SaleRow& r = m_rows.at(index.row());
    using F = SaleRow::Field;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case CheckColumn:
            return r.text(F::Number);
        case ClientColumn:
            return r.text(F::Client);
        case StatusColumn:
            return r.text(F::Badge);
        case TotalColumn:
            return r.text(F::Total);
        case PaidColumn:
            return r.text(F::Paid);
        case OwnerColumn:
            return r.text(F::Owner);
        default:
            return {};
        }
    }
    if (role == SecondLineRole) {
        switch (index.column()) {
        case CheckColumn:
            return r.text(F::Date);
        case ClientColumn:
            return r.text(F::Phone);
        case PaidColumn:
            return r.text(F::Remainder);
        case OwnerColumn:
            return r.text(F::Initial);
        default:
            return {};
        }
    }
    if (role == Qt::AccessibleTextRole) {
        if (index.column() == PrintColumn) {
            return QStringLiteral("Печать чека");
        }
        const QString second = data(index, SecondLineRole).toString();
        const QString first = data(index, Qt::DisplayRole).toString();
        return second.isEmpty() || index.column() == OwnerColumn
                   ? first
                   : QString(first + QStringLiteral(", ") + second);
    }
    if (role == Qt::ToolTipRole) {
        switch (index.column()) {
        case PrintColumn:
            return QStringLiteral("Печать чека");
        case CheckColumn:
            return QString(QStringLiteral("Скопировать номер чека: ") + r.text(F::Number));
        case ClientColumn:
            return r.text(F::Client);
        case OwnerColumn:
            return r.text(F::Owner);
        default:
            return {};
        }
    }
    return {};
}

QVariant SalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment h = section == TotalColumn || section == PaidColumn ? Qt::AlignRight
                                : section == OwnerColumn                        ? Qt::AlignHCenter
                                                                                : Qt::AlignLeft;
        return QVariant::fromValue(int(h | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    static const std::array<const char*, ColumnCount> titles{"Чек",      "Клиент",        "Статус", "Сумма",
                                                             "Оплачено", "Ответственный", ""};
    if (section < 0 || section >= ColumnCount) {
        return {};
    }
    if (section == PrintColumn && role == Qt::AccessibleTextRole) {
        return QStringLiteral("Печать");
    }
    return QString::fromUtf8(titles[size_t(section)]);
}

void SalesTableModel::append(QList<SaleRow>&& rows) {
    if (rows.isEmpty()) {
        return;
    }
    const int from = int(m_rows.size());
    beginInsertRows({}, from, from + int(rows.size()) - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
}

void SalesTableModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_rows.squeeze();
    endResetModel();
}

SalesHistoryScreenState::SalesHistoryScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store,
                                                 QObject* parent)
    : QObject(parent), m_api(std::move(settings), std::move(store)), m_model(new SalesTableModel(this)) {}

QCoro::Task<> SalesHistoryScreenState::_loadSales() {
    QPointer<SalesHistoryScreenState> guard = this;
    ApiService api = m_api;
    RawAnswer answer;
    try {
        answer = co_await api.getSalesBody();
    } catch (const std::exception& e) {
        if (guard) {
            finishLoad(failureText(e));
        }
        co_return;
    }
    if (!guard) {
        co_return;
    }
    m_streaming = true;
    emit changed();
    // Read off the user-interface thread; each batch of rows, and then the end, is handed
    // back to it and applied only while the screen is still open.
    const auto post = [guard](auto apply) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, apply = std::move(apply)]() mutable {
                if (guard) {
                    apply(*guard);
                }
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([body = std::move(answer.body), charset = answer.charset, post] {
        QString error;
        try {
            parseSalesList(body, charset, [&post](QList<SaleRow>&& batch) {
                post([rows = std::move(batch)](SalesHistoryScreenState& s) mutable {
                    s.appendRows(std::move(rows));
                });
            });
        } catch (const std::exception& e) {
            error = failureText(e);
        }
        post([error](SalesHistoryScreenState& s) { s.finishLoad(error); });
    });
}

void SalesHistoryScreenState::appendRows(QList<SaleRow>&& rows) {
    m_model->append(std::move(rows));
    if (m_loading) {
        m_loading = false;
        emit changed();
    }
}

void SalesHistoryScreenState::finishLoad(const QString& error) {
    if (!error.isEmpty()) {
        // Nothing of a list that failed part-way is shown.
        m_model->clear();
        emit notice(QStringLiteral("Ошибка: ") + error);
    }
    m_loading = false;
    m_streaming = false;
    emit changed();
}

QCoro::Task<> SalesHistoryScreenState::_printReceipt(QString id) {
    QPointer<SalesHistoryScreenState> guard = this;
    ApiService api = m_api;
    try {
        const Json response = co_await api.getSaleReceipt(id);
        if (!guard) {
            co_return;
        }
        const auto it = response.find("receipt");
        if (it != response.end()) {
            _showReceiptDialog(*it);
        }
    } catch (const std::exception& e) {
        if (guard) {
            emit notice(QStringLiteral("Ошибка загрузки чека: ") + failureText(e));
        }
    }
}

void SalesHistoryScreenState::_showReceiptDialog(const Json& receipt) {
    emit receiptRequested(receipt);
}

void SalesHistoryScreenState::copyNumber(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    emit copyRequested(m_model->row(row).text(SaleRow::Number));
    emit notice(QStringLiteral("Номер чека скопирован"));
}

void SalesHistoryScreenState::openDetails(int row) {
    if (row >= 0 && row < m_model->rowCount()) {
        emit detailsRequested(m_model->row(row).text(SaleRow::Id));
    }
}

} // namespace orvel
