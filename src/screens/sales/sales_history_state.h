#pragma once

#include "core/json.h"
#include "core/sales_list.h"
#include "services/api_service.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

namespace orvel {

class ChunkFeed;
class SessionStore;

// The history's rows for a table view: a column per part of the row, the texts made
// when the rows were; screen readers get each row's texts through AccessibleTextRole.
class SalesTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalesTableModel)
public:
    enum Column {
        CheckColumn,
        ClientColumn,
        StatusColumn,
        TotalColumn,
        PaidColumn,
        OwnerColumn,
        PrintColumn,
        ColumnCount
    };
    enum Role { SecondLineRole = Qt::UserRole + 1 };

    explicit SalesTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const SaleRow& row(int i) const { return m_rows.at(i); }
    void append(QList<SaleRow>&& rows);
    void clear();

private:
    // Blocks, not one array: growing never moves the rows already held, so a batch
    // arriving late in 100 000 costs what the first did.
    std::deque<SaleRow> m_rows;
};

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
