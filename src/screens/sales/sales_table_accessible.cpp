#include "screens/sales/sales_table_accessible.h"

#include "screens/sales/sales_history_screen.h"
#include "screens/sales/sales_table_model.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QTableView>

namespace orvel {

namespace {

// Set while Qt's own interface of the list is made, so that the factory stays out of it.
bool g_makingInner = false;

// A cell as Qt makes it, with our list as its parent, plus a press where a symbol is
// painted in it.
class Cell final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    Cell(QAccessibleInterface* inner, QAccessibleInterface* table, QTableView* view)
        : m_inner(inner), m_table(table), m_view(view) {}

    bool isValid() const override { return m_view && m_inner->isValid(); }
    QObject* object() const override { return m_inner->object(); }
    QWindow* window() const override { return m_inner->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_table; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override { return m_inner->state(); }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return m_inner->interface_cast(t);
    }

    QStringList actionNames() const override {
        QStringList names;
        if (hasSymbol()) {
            names << pressAction();
        }
        if (QAccessibleActionInterface* a = m_inner->actionInterface()) {
            names += a->actionNames();
        }
        return names;
    }
    QString localizedActionDescription(const QString& name) const override {
        if (name == pressAction() && hasSymbol()) {
            // The cell's own name says what the press does ("Печать чека 1005").
            return isPrinter() ? text(QAccessible::Name) : text(QAccessible::Description);
        }
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction() && hasSymbol()) {
            return {QKeySequence(isPrinter() ? QKeySequence(Qt::CTRL | Qt::Key_P)
                                             : QKeySequence(QKeySequence::Copy))
                        .toString(QKeySequence::NativeText)};
        }
        return {};
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !hasSymbol()) {
            if (QAccessibleActionInterface* a = m_inner->actionInterface()) {
                a->doAction(name);
            }
            return;
        }
        auto* delegate = m_view ? qobject_cast<SalesDelegate*>(m_view->itemDelegate()) : nullptr;
        QAccessibleTableCellInterface* cell = m_inner->tableCellInterface();
        if (!delegate || !cell) {
            return;
        }
        const QModelIndex index = m_view->model()->index(cell->rowIndex(), cell->columnIndex());
        if (isPrinter()) {
            emit delegate->printClicked(index);
        } else {
            emit delegate->copyClicked(index);
        }
    }

    const QAccessibleInterface* inner() const { return m_inner; }

private:
    bool hasSymbol() const {
        QAccessibleTableCellInterface* cell = m_inner->tableCellInterface();
        return cell && (cell->columnIndex() == SalesTableModel::CheckColumn ||
                        cell->columnIndex() == SalesTableModel::PrintColumn);
    }
    bool isPrinter() const {
        QAccessibleTableCellInterface* cell = m_inner->tableCellInterface();
        return cell && cell->columnIndex() == SalesTableModel::PrintColumn;
    }

    QAccessibleInterface* m_inner;
    QAccessibleInterface* m_table;
    QPointer<QTableView> m_view;
};

// Qt's interface of the list, its cells handed out wrapped.
class SalesTableAccessible final : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    SalesTableAccessible(QAccessibleInterface* inner, QTableView* view) : m_inner(inner), m_view(view) {}
    ~SalesTableAccessible() override {
        dropCells();
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_inner));
    }

    bool isValid() const override { return m_inner->isValid(); }
    QObject* object() const override { return m_inner->object(); }
    QWindow* window() const override { return m_inner->window(); }
    QAccessibleInterface* focusChild() const override { return wrap(m_inner->focusChild()); }
    QAccessibleInterface* childAt(int x, int y) const override { return wrap(m_inner->childAt(x, y)); }
    QAccessibleInterface* parent() const override { return m_inner->parent(); }
    QAccessibleInterface* child(int index) const override { return wrap(m_inner->child(index)); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A screen reader asks this of every cell it visits: no walk over the wrapped ones.
        if (const auto* cell = dynamic_cast<const Cell*>(child)) {
            return m_inner->indexOfChild(cell->inner());
        }
        return m_inner->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override { return m_inner->state(); }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return m_inner->relations(match);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return m_inner->interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return table()->caption(); }
    QAccessibleInterface* summary() const override { return table()->summary(); }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return wrap(table()->cellAt(row, column));
    }
    int selectedCellCount() const override { return table()->selectedCellCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells = table()->selectedCells();
        for (QAccessibleInterface*& c : cells) {
            c = wrap(c);
        }
        return cells;
    }
    QString columnDescription(int column) const override { return table()->columnDescription(column); }
    QString rowDescription(int row) const override { return table()->rowDescription(row); }
    int selectedColumnCount() const override { return table()->selectedColumnCount(); }
    int selectedRowCount() const override { return table()->selectedRowCount(); }
    int columnCount() const override { return table()->columnCount(); }
    int rowCount() const override { return table()->rowCount(); }
    QList<int> selectedColumns() const override { return table()->selectedColumns(); }
    QList<int> selectedRows() const override { return table()->selectedRows(); }
    bool isColumnSelected(int column) const override { return table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table()->isRowSelected(row); }
    bool selectRow(int row) override { return table()->selectRow(row); }
    bool selectColumn(int column) override { return table()->selectColumn(column); }
    bool unselectRow(int row) override { return table()->unselectRow(row); }
    bool unselectColumn(int column) override { return table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // Qt drops the cells it made; the wrappers of those go with them.
        dropCells();
        table()->modelChange(event);
    }

private:
    QAccessibleTableInterface* table() const { return m_inner->tableInterface(); }

    QAccessibleInterface* wrap(QAccessibleInterface* cell) const {
        if (!cell || !cell->tableCellInterface()) {
            return cell;
        }
        if (const auto it = m_cells.constFind(cell); it != m_cells.cend()) {
            return QAccessible::accessibleInterface(it.value());
        }
        auto* wrapped = new Cell(cell, const_cast<SalesTableAccessible*>(this), m_view);
        m_cells.insert(cell, QAccessible::registerAccessibleInterface(wrapped));
        return wrapped;
    }

    void dropCells() {
        for (const QAccessible::Id id : std::as_const(m_cells)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        m_cells.clear();
    }

    QAccessibleInterface* m_inner;
    QPointer<QTableView> m_view;
    mutable QHash<QAccessibleInterface*, QAccessible::Id> m_cells;
};

QAccessibleInterface* salesTableAccessible(const QString& className, QObject* object) {
    if (g_makingInner || className != QLatin1String("QTableView") || !object ||
        object->objectName() != QLatin1String("salesTable")) {
        return nullptr;
    }
    auto* view = static_cast<QTableView*>(object);
    // Qt's own table, made and cached first; ours then takes its place for the list and
    // hands everything to it, adding the symbols' presses to the cells.
    g_makingInner = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(view);
    g_makingInner = false;
    if (!inner || !inner->tableInterface()) {
        return nullptr;
    }
    return new SalesTableAccessible(inner, view);
}

} // namespace

void installSalesTableAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(salesTableAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace orvel
