#include "screens/sales/sales_table_accessible.h"

#include "screens/sales/sales_history_screen.h"
#include "screens/sales/sales_table_model.h"
#include "ui/pressable_cells.h"

#include <QTableView>

namespace orvel {

namespace {

class SalesPresses final : public CellPresses {
public:
    explicit SalesPresses(QTableView* view) : CellPresses(view), m_view(view) {}

    bool offers(const QModelIndex& index) const override {
        return index.column() == SalesTableModel::CheckColumn ||
               index.column() == SalesTableModel::PrintColumn;
    }
    // The cell's own words say what the press does ("Печать чека 1005").
    QString describe(const QModelIndex& index, const QString& name,
                     const QString& description) const override {
        return isPrinter(index) ? name : description;
    }
    QKeySequence keys(const QModelIndex& index) const override {
        return isPrinter(index) ? QKeySequence(Qt::CTRL | Qt::Key_P) : QKeySequence(QKeySequence::Copy);
    }
    void press(const QModelIndex& index) const override {
        auto* delegate = qobject_cast<SalesDelegate*>(m_view->itemDelegate());
        if (!delegate) {
            return;
        }
        if (isPrinter(index)) {
            emit delegate->printClicked(index);
        } else {
            emit delegate->copyClicked(index);
        }
    }

private:
    static bool isPrinter(const QModelIndex& index) { return index.column() == SalesTableModel::PrintColumn; }

    QTableView* m_view;
};

} // namespace

void addSalesTablePresses(QTableView* view) {
    new SalesPresses(view);
}

} // namespace orvel
