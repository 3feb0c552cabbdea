/*
 * Adds a press action to the cells that item views show to assistive technology. A CellPresses
 * object sits as a direct child of its view; when Qt asks for the view's interface, the
 * pressableList factory finds that child and wraps Qt's own interface in a ListAccessible, which
 * in turn wraps cells in Cell objects as they are requested. Both wrappers pass most calls to Qt's
 * interface, while Cell puts the press in front of the actions Qt offers. The wrappers are
 * registered with QAccessible and deleted through their ids. ComboPresses applies the scheme to
 * the list of a combo box.
 */
#include "ui/pressable_cells.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QHash>
#include <QPointer>

namespace orvel {

namespace {

// Set while Qt's own interface of a list is made, so that the factory stays out of it.
bool g_makingInner = false;

// A cell as Qt makes it, with our list as its parent, plus the press its list gives it.
class Cell final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Takes no ownership of `inner`, which stays with QAccessible. The view and the presses are
    // held by QPointer, so they read as null once deleted.
    Cell(QAccessibleInterface* inner, QAccessibleInterface* table, QAbstractItemView* view,
         const CellPresses* presses)
        : m_inner(inner), m_table(table), m_view(view), m_presses(presses) {}

    // The view is checked first: once it is gone, the inner interface is not asked.
    bool isValid() const override { return m_view && m_inner->isValid(); }
    QObject* object() const override { return m_inner->object(); }
    QWindow* window() const override { return m_inner->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The wrapping list, not Qt's own, so that going up from a cell and down again stays among the
    // wrapped ones.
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
        // Just the actions are answered here. Other interfaces, the table cell one among them,
        // come from Qt's cell.
        if (t == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return m_inner->interface_cast(t);
    }

    // The press comes first, followed by whatever Qt's cell offers, such as its selection toggle.
    // A cell without a press lists Qt's actions alone.
    QStringList actionNames() const override {
        QStringList names;
        if (pressable()) {
            names << pressAction();
        }
        if (QAccessibleActionInterface* a = m_inner->actionInterface()) {
            names += a->actionNames();
        }
        return names;
    }
    QString localizedActionDescription(const QString& name) const override {
        if (name == pressAction() && pressable()) {
            return m_presses->describe(index(), text(QAccessible::Name), text(QAccessible::Description));
        }
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction() && pressable()) {
            return {m_presses->keys(index()).toString(QKeySequence::NativeText)};
        }
        return {};
    }
    // A press the cell does not offer, like an action of another name, goes to Qt's cell, and is
    // dropped if that has no actions.
    void doAction(const QString& name) override {
        if (name == pressAction() && pressable()) {
            m_presses->press(index());
        } else if (QAccessibleActionInterface* a = m_inner->actionInterface()) {
            a->doAction(name);
        }
    }

    const QAccessibleInterface* inner() const { return m_inner; }

private:
    // Worked out anew on each call from the row and column Qt's cell reports, so no index is kept
    // across model changes. The view's root is the parent: row 3, column 1 means that place below
    // the root shown, not in the whole model. Without a view, a model or a cell interface the
    // index is invalid, which pressable() turns into "no press".
    QModelIndex index() const {
        QAccessibleTableCellInterface* cell = m_inner->tableCellInterface();
        if (!m_view || !m_view->model() || !cell) {
            return {};
        }
        return m_view->model()->index(cell->rowIndex(), cell->columnIndex(), m_view->rootIndex());
    }
    // offers() comes last, so implementations are asked with a valid index and while the presses
    // object exists. The methods that call describe(), keys() or press() go through this check
    // first.
    bool pressable() const {
        const QModelIndex i = index();
        return m_presses && i.isValid() && m_presses->offers(i);
    }

    QAccessibleInterface* m_inner;
    QAccessibleInterface* m_table;
    QPointer<QAbstractItemView> m_view;
    QPointer<const CellPresses> m_presses;
};

// Qt's interface of the list, its cells handed out wrapped.
class ListAccessible final : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    ListAccessible(QAccessibleInterface* inner, QAbstractItemView* view, const CellPresses* presses)
        : m_inner(inner), m_view(view), m_presses(presses) {}
    // The wrappers go first, since they point to both this list and Qt's cells; then Qt's
    // interface, which pressableList() had QAccessible create and which is removed by id as well.
    ~ListAccessible() override {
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
            // Qt's list knows its own cells and not their wrappers, so the wrapper is opened
            // before asking.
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
        // Handing out Qt's table here would let callers reach unwrapped cells through cellAt() and
        // selectedCells().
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
        // By reference, so that each entry is replaced in place by its wrapper.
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
        // Called after the wrappers are gone, because Qt may delete here the cells they point to.
        // New wrappers are made by wrap() on the next request.
        table()->modelChange(event);
    }

private:
    // Not null: pressableList() makes no ListAccessible for an interface without a table. The
    // forwarding methods rely on that and do not check.
    QAccessibleTableInterface* table() const { return m_inner->tableInterface(); }

    // Gives the same wrapper for the same Qt cell, so a client sees one identity per cell: the
    // first cellAt(2, 0) makes and registers a Cell, the second finds it in m_cells. Null, and
    // children that are not table cells, pass through as they are.
    QAccessibleInterface* wrap(QAccessibleInterface* cell) const {
        if (!cell || !cell->tableCellInterface()) {
            return cell;
        }
        if (const auto it = m_cells.constFind(cell); it != m_cells.cend()) {
            return QAccessible::accessibleInterface(it.value());
        }
        auto* wrapped = new Cell(cell, const_cast<ListAccessible*>(this), m_view, m_presses);
        // Registering hands the wrapper to QAccessible, so only its id is kept here and
        // dropCells() deletes through that id.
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
    QPointer<QAbstractItemView> m_view;
    QPointer<const CellPresses> m_presses;
    // Keyed by Qt's cell. Mutable because the const lookups fill it. An entry must not outlive its
    // key, or a new cell at the same address would find the old wrapper.
    mutable QHash<QAccessibleInterface*, QAccessible::Id> m_cells;
};

// Qt runs this factory for objects of all kinds: anything but a view with a CellPresses as its
// direct child gets null, and Qt goes on looking. Direct children only, so that the presses of a
// view nested inside are not taken for this one's.
QAccessibleInterface* pressableList(const QString&, QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    const auto* presses =
        view ? view->findChild<const CellPresses*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (g_makingInner || !presses) {
        return nullptr;
    }
    // Qt's own list, made and cached first; ours then takes its place for the view and
    // hands everything to it, adding the presses to the cells.
    g_makingInner = true;
    // This query comes back into this same factory for the same view; without the flag it would
    // recurse without end.
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(view);
    g_makingInner = false;
    // Null leaves the view with Qt's interface, as there are no table cells to wrap.
    if (!inner || !inner->tableInterface()) {
        return nullptr;
    }
    return new ListAccessible(inner, view, presses);
}

class ComboPresses final : public CellPresses {
public:
    // A child of the drop-down's view, not of the box: the factory looks for it there. A view set
    // on the box later has no presses until addComboPresses() is called again.
    explicit ComboPresses(QComboBox* box) : CellPresses(box->view()), m_box(box) {}

    bool offers(const QModelIndex& index) const override { return index.flags() & Qt::ItemIsEnabled; }
    QKeySequence keys(const QModelIndex&) const override { return QKeySequence(Qt::Key_Return); }
    // setCurrentIndex() alone does not emit activated(), which stands for a choice by the user, so
    // both signals are sent by hand. They go out even if the row was current already, as with a
    // click: pressing row 2 while 2 is chosen changes no index but still emits activated(2).
    void press(const QModelIndex& index) const override {
        m_box->hidePopup();
        m_box->setCurrentIndex(index.row());
        emit m_box->activated(index.row());
        emit m_box->textActivated(m_box->itemText(index.row()));
    }

private:
    QComboBox* m_box;
};

} // namespace

void addComboPresses(QComboBox* box) {
    // No pointer is kept, as the view owns the object and deletes it.
    new ComboPresses(box);
}

CellPresses::CellPresses(QAbstractItemView* view) : QObject(view) {
    static const bool installed = [] {
        QAccessible::installFactory(pressableList);
        return true;
    }();
    Q_UNUSED(installed);
    // A list made while a screen reader listens has told it of itself already, through Qt's
    // plain interface (a drop-down list does so as it is made): that one makes way for ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
    if (made && !dynamic_cast<ListAccessible*>(made)) {
        // Removes the cached interface, so that the next query reaches the factory and gets the
        // wrapping one.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

QString CellPresses::describe(const QModelIndex&, const QString& name, const QString&) const {
    return name;
}

} // namespace orvel
