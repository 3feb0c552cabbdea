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
