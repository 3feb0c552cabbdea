#pragma once

#include "core/sales_list.h"

#include <QAbstractTableModel>

#include <deque>

namespace orvel {

// The history's rows for a table view: a column per part of the row, the texts made
// when the rows were; screen readers get each row's texts through AccessibleTextRole.
// Views and delegates read it through its roles only, so a proxy may sit in between.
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
    enum Role {
        SecondLineRole = Qt::UserRole + 1, // the smaller line under a cell's text
        StatusColourRole,                  // the StatusColour of the sale's status, as an int
        FullyPaidRole,                     // bool
        SaleIdRole,                        // the key of the sale's details and receipt
    };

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

} // namespace orvel
