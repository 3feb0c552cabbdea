#include "screens/sales/sales_history_state.h"

#include "core/background.h"
#include "core/chunk_feed.h"
#include "core/failure.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>

#include <iterator>
#include <utility>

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
    std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    endInsertRows();
}

void SalesTableModel::clear() {
    beginResetModel();
    std::deque<SaleRow>().swap(m_rows);
    endResetModel();
}

SalesHistoryScreenState::SalesHistoryScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store,
                                                 QObject* parent)
    : QObject(parent), m_api(std::move(settings), std::move(store)), m_model(new SalesTableModel(this)) {
    // The list's view repaints itself whenever rows are added. Once the first screenful
    // shows, the rows read since are added together a few times a second, not per batch.
    m_flush.setSingleShot(true);
    m_flush.setInterval(100);
    connect(&m_flush, &QTimer::timeout, this, &SalesHistoryScreenState::flushRows);
}

SalesHistoryScreenState::~SalesHistoryScreenState() {
    if (m_feed) {
        m_feed->cancel();
    }
}

QCoro::Task<> SalesHistoryScreenState::_loadSales() {
    QPointer<SalesHistoryScreenState> guard = this;
    ApiService api = m_api;
    if (m_feed) {
        m_feed->cancel();
    }
    auto feed = std::make_shared<ChunkFeed>();
    m_feed = feed;
    // However this call ends, the reader waiting on the body is let go.
    const auto release = qScopeGuard([feed] { feed->fail(QStringLiteral("the transfer stopped")); });

    // Each batch of rows, and then the end, is handed back to the user-interface thread
    // and applied only while the screen is still open.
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
    auto begun = std::make_shared<bool>(false);
    auto to = std::make_shared<BodyStream>();
    // The body is read off the user-interface thread while it is still arriving, so the
    // first rows show long before the last bytes are in.
    to->begin = [guard, feed, post, begun](BodyCharset charset) {
        *begun = true;
        if (guard) {
            guard->m_streaming = true;
            emit guard->changed();
        }
        runInBackground([feed, charset, post] {
            QString error;
            try {
                parseSalesList([&feed](QByteArray& piece) { return feed->next(piece); }, charset,
                               [&post](QList<SaleRow>&& batch) {
                                   post([rows = std::move(batch)](SalesHistoryScreenState& s) mutable {
                                       s.appendRows(std::move(rows));
                                   });
                               });
            } catch (const std::exception& e) {
                error = failureText(e);
            }
            post([error](SalesHistoryScreenState& s) { s.finishLoad(error); });
        });
    };
    to->piece = [feed](QByteArray piece) {
        feed->push(std::move(piece));
        return !feed->cancelled();
    };
    try {
        co_await api.streamSales(to);
        feed->finish();
    } catch (const std::exception& e) {
        if (*begun) {
            // The reader reports it, after the rows it could read.
            feed->fail(failureText(e));
        } else if (guard) {
            finishLoad(failureText(e));
        }
    }
}

void SalesHistoryScreenState::appendRows(QList<SaleRow>&& rows) {
    if (m_model->rowCount() > 0) {
        m_pending.append(std::move(rows));
        if (!m_flush.isActive()) {
            m_flush.start();
        }
        return;
    }
    m_model->append(std::move(rows));
    if (m_loading) {
        m_loading = false;
        emit changed();
    }
}

void SalesHistoryScreenState::flushRows() {
    m_flush.stop();
    m_model->append(std::exchange(m_pending, {}));
}

void SalesHistoryScreenState::finishLoad(const QString& error) {
    if (error.isEmpty()) {
        flushRows();
    } else {
        // Nothing of a list that failed part-way is shown.
        m_flush.stop();
        m_pending.clear();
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
