#include "screens/sales/sales_table_accessible.h"

#include "screens/sales/sales_history_screen.h"
#include "screens/sales/sales_table_model.h"
#include "ui/pressable_cells.h"

#include <QTableView>

namespace orvel {

namespace {

// A symbol's cell presses as a click on the symbol; any other cell as a click on its row,
// which opens the sale's details.
class SalesPresses final : public CellPresses {
public:
    explicit SalesPresses(QTableView* view) : CellPresses(view), m_view(view) {}

    bool offers(const QModelIndex& index) const override { return index.isValid(); }
    // The cell's own words say what a symbol's press does ("Печать чека 1005").
    QString describe(const QModelIndex& index, const QString& name,
                     const QString& description) const override {
        switch (index.column()) {
        case SalesTableModel::PrintColumn:
            return name;
        case SalesTableModel::CheckColumn:
            return description;
        default:
            return QStringLiteral("Подробности продажи ") +
                   index.siblingAtColumn(SalesTableModel::CheckColumn).data().toString();
        }
    }
    QKeySequence keys(const QModelIndex& index) const override {
        switch (index.column()) {
        case SalesTableModel::PrintColumn:
            return QKeySequence(Qt::CTRL | Qt::Key_P);
        case SalesTableModel::CheckColumn:
            return QKeySequence(QKeySequence::Copy);
        default:
            return QKeySequence(Qt::Key_Return);
        }
    }
    void press(const QModelIndex& index) const override {
        auto* delegate = qobject_cast<SalesDelegate*>(m_view->itemDelegate());
        if (!delegate) {
            return;
        }
        switch (index.column()) {
        case SalesTableModel::PrintColumn:
            emit delegate->printClicked(index);
            break;
        case SalesTableModel::CheckColumn:
            emit delegate->copyClicked(index);
            break;
        default:
            emit delegate->rowClicked(index);
        }
    }

private:
    QTableView* m_view;
};

} // namespace

void addSalesTablePresses(QTableView* view) {
    new SalesPresses(view);
}

} // namespace orvel
