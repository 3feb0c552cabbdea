/*
 * Lays a receipt out once and keeps the resulting text cells, which then serve painting, lookup,
 * copying and screen readers. The constructor runs paintReceipt without a painter to get the
 * height and fill the cell list; paintEvent runs it again with a real painter and the same
 * measures. The accessibility factory wraps each view in a document interface that makes one
 * static text child per cell, on demand. Those children read the view's cell list by index, so the
 * list must not be reordered after construction.
 */
#include "screens/receipt/receipt_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace orvel {

namespace {

// One text part of a receipt for screen readers.
class CellAccessible final : public QAccessibleInterface {
public:
    // Keeps an index instead of a copy of the cell, so text and position are read from the view at
    // each query.
    CellAccessible(ReceiptView* view, int index) : m_view(view), m_index(index) {}

    // False once the view is destroyed; text() and rect() test this before they touch a cell.
    bool isValid() const override { return m_view && m_index < m_view->cells().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return isValid() && (t == QAccessible::Name || t == QAccessible::Value) ? cell().text : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // Rounds outward to whole pixels so no part of the text is left out: a cell from x 10.4 to
        // 30.6 becomes 10 to 31, 21 wide.
        const QRect r = cell().rect.toAlignedRect();
        return QRect(m_view->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !m_view || !m_view->isVisible();
        return s;
    }

private:
    const ReceiptCell& cell() const { return m_view->cells().at(m_index); }
    // Becomes null when the widget dies, so an interface a screen reader still holds turns invalid
    // instead of dangling.
    QPointer<ReceiptView> m_view;
    int m_index;
};

class ReceiptAccessible final : public QAccessibleWidget {
public:
    explicit ReceiptAccessible(ReceiptView* view) : QAccessibleWidget(view, QAccessible::Document) {}
    ~ReceiptAccessible() override {
        // The cells have no QObject whose end would remove them from Qt's registry, so their owner
        // has to delete them here.
        for (const QAccessible::Id id : m_children) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return int(view()->cells().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // Fills the list in order up to the wanted index, which keeps a child's position equal to
        // its cell's. Asking first for child 3 registers 0, 1, 2 and 3.
        while (m_children.size() <= index) {
            auto* cell = new CellAccessible(view(), int(m_children.size()));
            m_children.append(QAccessible::registerAccessibleInterface(cell));
        }
        return QAccessible::accessibleInterface(m_children.at(index));
    }
    // Looks only at children already made; one that was never handed out cannot be asked about.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < m_children.size(); ++i) {
            if (QAccessible::accessibleInterface(m_children.at(i)) == child) {
                return i;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates while cells are stored in widget coordinates.
        const QPoint at = view()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (view()->cells().at(i).rect.contains(at)) {
                return child(i);
            }
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return view()->accessibleName();
        }
        if (t == QAccessible::Description || t == QAccessible::Value) {
            return view()->plainText();
        }
        return QAccessibleWidget::text(t);
    }

private:
    ReceiptView* view() const { return static_cast<ReceiptView*>(widget()); }
    mutable QList<QAccessible::Id> m_children;
};

QAccessibleInterface* receiptAccessible(const QString& className, QObject* object) {
    // The cast below rests on this full name, namespace included. Null for other classes lets Qt
    // go on to its other factories.
    if (className == QLatin1String("orvel::ReceiptView") && object && object->isWidgetType()) {
        return new ReceiptAccessible(static_cast<ReceiptView*>(object));
    }
    return nullptr;
}

} // namespace

ReceiptView::ReceiptView(ReceiptDocument document, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)) {
    // A static local runs its initialiser once per process, so opening many receipts installs the
    // factory a single time.
    static const bool registered = [] {
        QAccessible::installFactory(receiptAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("receiptContent"));
    setAccessibleName(QStringLiteral("Чек"));
    // Stays out of the Tab order, yet a click gives it the focus that the copy shortcut needs.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The null painter only measures. The height is rounded up so a fraction does not cut the last
    // row: 412.3 gives 413.
    m_height =
        int(std::ceil(paintReceipt(nullptr, this, m_document, kColumnWidth, 0, Paper::Screen, &m_cells)));
    // The cells were laid out for this width, so the widget must not be stretched.
    setFixedSize(kColumnWidth, m_height);
}

QSize ReceiptView::sizeHint() const {
    return {kColumnWidth, m_height};
}

QString ReceiptView::text(const QString& id) const {
    for (const ReceiptCell& c : m_cells) {
        if (c.id == id) {
            return c.text;
        }
    }
    return {};
}

QString ReceiptView::plainText() const {
    QStringList lines;
    for (const ReceiptCell& c : m_cells) {
        lines.append(c.text);
    }
    return lines.join(QLatin1Char('\n'));
}

// Takes the same document, width and offset as the measuring pass, which keeps the drawn text on
// the stored cell rectangles.
void ReceiptView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintReceipt(&p, this, m_document, kColumnWidth, 0, Paper::Screen);
}

void ReceiptView::keyPressEvent(QKeyEvent* event) {
    // The labels it replaced let a cashier copy the receipt; so does this.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(plainText());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace orvel
