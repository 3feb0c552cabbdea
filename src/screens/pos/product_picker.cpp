/*
 * Shows the products a search found as a list in an overlay dialog and reports the picked one
 * through chosen(). The model turns the JSON into row texts, the delegate paints them, and clicks,
 * Enter and accessible presses all end in pick(). That method lets one choice through, closes the
 * dialog and then emits, so a receiver runs after the close was requested.
 */
#include "screens/pos/product_picker.h"

#include "core/number_text.h"
#include "ui/overlay_host.h"
#include "ui/pressable_cells.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace orvel {

namespace {

constexpr int kRowHeight = 58;

// Name over the price-and-stock line, a thin rule under each row.
class ProductDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Width 0 is enough because a top-to-bottom QListView stretches its rows to the viewport.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kRowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool lit = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        p->fillRect(r, lit ? theme::primaryContainer() : QColor(Qt::white));
        // bottom() is the last pixel row inside the rectangle, so for a row starting at 0 the rule
        // sits at 57 and stays within its own row. It is drawn after the fill, which would
        // otherwise cover it.
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme::divider());
        // Leaves 42 of the 58 pixels for both lines and the 2-pixel gap. Their heights come from
        // the fonts and are not clipped to this box, so larger fonts need a larger kRowHeight.
        const QRect text = r.adjusted(14, 8, -14, -8);
        const QFont nameFont = sized(option.font, 11, false);
        const QFontMetrics nm(nameFont);
        p->setFont(nameFont);
        p->setPen(theme::text());
        const QString name = index.data(Qt::DisplayRole).toString();
        p->drawText(QRect(text.left(), text.top(), text.width(), nm.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, nm.elidedText(name, Qt::ElideRight, text.width()));
        p->setFont(option.font);
        p->setPen(theme::grey());
        const QFontMetrics im(option.font);
        p->drawText(
            QRect(text.left(), text.top() + nm.height() + 2, text.width(), im.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            im.elidedText(index.data(ProductListModel::InfoRole).toString(), Qt::ElideRight, text.width()));
    }
};

// A row is chosen by a press as by a click, for those who work the list without a mouse or keys.
class ProductPresses final : public CellPresses {
public:
    explicit ProductPresses(QListView* view) : CellPresses(view), m_view(view) {}
    bool offers(const QModelIndex&) const override { return true; }
    QKeySequence keys(const QModelIndex&) const override { return QKeySequence(Qt::Key_Return); }
    // Goes through the view's own signal, so a press takes the same route to pick() as Enter.
    void press(const QModelIndex& index) const override { emit m_view->activated(index); }

private:
    QListView* m_view;
};

} // namespace

ProductListModel::ProductListModel(const Json& products, QObject* parent) : QAbstractListModel(parent) {
    // Anything but an array leaves the model empty; looping over an object would take its field
    // values for products.
    if (!products.is_array()) {
        return;
    }
    // The three lists grow together, one entry per product, so a single row number indexes all of
    // them.
    for (const Json& p : products) {
        m_products.append(p);
        m_names.append(valueText(member(p, "name")));
        m_infos.append(QStringLiteral("Цена: ") + valueText(member(p, "price")) +
                       QStringLiteral(" сом | Остаток: ") + valueText(member(p, "stock")));
    }
}

int ProductListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes of another model or past the end, so at(row) below gets an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_names.at(row);
    case InfoRole:
        return m_infos.at(row);
    case Qt::AccessibleTextRole:
        // Joins both painted lines, since DisplayRole carries the name alone. The explicit QString
        // keeps the result convertible to QVariant where + builds a QStringBuilder expression.
        return QString(m_names.at(row) + QStringLiteral(", ") + m_infos.at(row));
    default:
        return {};
    }
}

ProductPicker::ProductPicker(OverlayHost* overlays, const Json& products) {
    m_dialog = overlays->open(QStringLiteral("Выберите товар"), true);
    // The dialog owns the picker from here on and destroys it with itself.
    setParent(m_dialog);
    m_dialog->setObjectName(QStringLiteral("productDialog"));
    m_dialog->setCardWidth(560);
    m_model = new ProductListModel(products, this);
    m_list = new QListView(m_dialog->card());
    new ProductPresses(m_list);
    m_list->setObjectName(QStringLiteral("productList"));
    m_list->setAccessibleName(QStringLiteral("Выберите товар"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ProductDelegate(m_list));
    // Holds because sizeHint() gives every row the same height; the view can then measure one row
    // for all.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFixedHeight(400);
    m_list->setStyleSheet(QStringLiteral("QListView { background: white; border: none; }"));
    m_dialog->body()->addWidget(m_list);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { pick(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { pick(i.row()); });
    // With the first row current, Enter picks it without an arrow key first.
    if (m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(0));
    }
    m_list->setFocus();
}

void ProductPicker::pick(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // A copy, so the emitted product does not depend on the model's storage once the dialog
    // closes.
    const Json product = m_model->product(row);
    // Closing deletes this object later, so the signal still goes out from a live one; a
    // second pick of the same press (click and activation) finds the dialog closing.
    if (m_picked) {
        return;
    }
    // Set before close(), so a pick arriving while the dialog closes is already turned away.
    m_picked = true;
    m_dialog->close();
    emit chosen(product);
}

} // namespace orvel
