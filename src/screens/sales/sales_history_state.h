#pragma once

#include "core/json.h"
#include "core/sales_list.h"
#include "screens/sales/sales_table_model.h"
#include "services/api_service.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace orvel {

class ChunkFeed;
class SessionStore;

// The sales history without widgets: the load, the receipt again, the copied number.
class SalesHistoryScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalesHistoryScreenState)
public:
    SalesHistoryScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store,
                            QObject* parent = nullptr);
    ~SalesHistoryScreenState() override;

    // Nothing to show yet: the list request runs and no row has arrived.
    bool loading() const { return m_loading; }
    // Rows are still arriving below the ones shown.
    bool streaming() const { return m_streaming; }
    SalesTableModel* model() const { return m_model; }

    // Starts the load; rows then arrive in batches until streaming() ends.
    QCoro::Task<> _loadSales();
    static StatusColour _getStatusColor(const Json& status) { return statusColour(status); }
    QCoro::Task<> _printReceipt(QString id);
    void _showReceiptDialog(const Json& receipt);

    // A row's receipt number to the clipboard (the view writes it), with its notice.
    void copyNumber(int row);
    void openDetails(int row);

signals:
    void changed();
    void notice(const QString& text);
    void receiptRequested(const Json& receipt);
    void detailsRequested(const QString& id);
    void copyRequested(const QString& text);

private:
    void appendRows(QList<SaleRow>&& rows);
    void flushRows();
    void finishLoad(const QString& error);

    ApiService m_api;
    SalesTableModel* m_model;
    bool m_loading = true;
    bool m_streaming = false;
    QList<SaleRow> m_pending; // read, not yet in the list
    QTimer m_flush;
    std::shared_ptr<ChunkFeed> m_feed; // the body being read, let go when the screen goes
};

} // namespace orvel
