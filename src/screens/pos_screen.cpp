/*
 * Draws the sale desk: the cart with its search field on the left, the payment controls on the
 * right. PosScreenState holds the data; the widgets pass what the user does to it, and its changed
 * signal runs PosScreen::redraw, which copies the state back into them. For the cart, redraw calls
 * CartList::sync, which gives each line to a pooled CartRow together with a key and a stamp, so
 * unchanged rows do no work. The selectors and text fields report through activated and
 * textEdited, which Qt sends for user input only, so values set by redraw do not come back as
 * edits. The state has to be created before the panes, because they connect to it as they are
 * built.
 */
#include "screens/pos_screen.h"

#include "core/number_text.h"
#include "screens/number_field.h"
#include "screens/receipt_dialog.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace orvel {

namespace {

// The cart's columns: 3 : 2 : 2 : 2 : 2 shares, then 48 px for the bin. The header and the
// rows place their cells by hand from this one function, so the columns line up and a new
// text in a cell lays nothing out again.
constexpr std::array<int, 5> kShares{3, 2, 2, 2, 2};
constexpr int kBinWidth = 48;
constexpr int kLeft = 12;
constexpr int kRight = 4;
constexpr int kGap = 8;

// Returns five text cells and then the bin's. At width 660, free is 660 - 12 - 4 - 40 - 48 = 556;
// the cells come out 151, 101, 101, 101 and 102 wide, the bin starts at x = 608 and ends 4 px
// before the right edge.
std::array<QRect, 6> cartColumns(int width, int height)
{
    // The sum of kShares; change both together, or the cells no longer fill the free width
    // exactly.
    const int total = 11;
    // Under 104 px nothing is free: the five cells get zero width instead of a negative one, and
    // the bin keeps its full size.
    const int free = std::max(0, width - kLeft - kRight - kGap * 5 - kBinWidth);
    std::array<QRect, 6> cells;
    int x = kLeft;
    int share = 0;
    for (size_t i = 0; i < kShares.size(); ++i) {
        // Each width is the difference of two rounded running edges, so rounding errors do not add
        // up. With 556 free the edges are 0, 151, 252, 353, 454 and 556; rounding each share on
        // its own would lose 1 px at the end.
        const int from = free * share / total;
        share += kShares[i];
        const int w = free * share / total - from;
        cells[i] = QRect(x, 0, w, height);
        x += w + kGap;
    }
    cells[5] = QRect(x, 0, kBinWidth, height);
    return cells;
}

// Gives a widget a fixed size at a place: a fixed-size widget's new text or value
// repaints it without asking its parent for a new layout.
void pin(QWidget* w, const QRect& r)
{
    w->setFixedSize(r.size());
    w->move(r.topLeft());
}

// Integer division puts an odd spare pixel on the right or below. A 28 px button in the 48 px bin
// cell starts 10 px in.
QRect centredIn(const QRect& cell, QSize size)
{
    return QRect(cell.x() + (cell.width() - size.width()) / 2, cell.y() + (cell.height() - size.height()) / 2,
                 size.width(), size.height());
}

// Works on its own copy of the font, so the family and the other traits of the widget's current
// font are kept.
QFont sized(QFont f, qreal points, bool bold)
{
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The button shows only an icon, so one text serves as both its tooltip and its accessible name.
QToolButton* iconButton(icons::Kind kind, const QColor& colour, const QString& name, const QString& accessible,
                        QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icons::make(kind, colour, 22));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(28, 28);
    b->setToolTip(accessible);
    b->setAccessibleName(accessible);
    b->setCursor(Qt::PointingHandCursor);
    // Clicking must not end the editing of a quantity field.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A bold caption at the left and a large amount at the right; the amount's new texts
// lay nothing out again.
QLabel* amountRow(QBoxLayout* into, const QString& caption, qreal captionPoints, const char* name,
                  qreal amountPoints, QWidget* parent)
{
    // Created without a parent: addLayout below hands it to `into`. The two labels belong to
    // `parent`, and the returned one is what redraw writes to.
    auto* row = new QHBoxLayout();
    auto* c = new QLabel(caption, parent);
    c->setFont(sized(c->font(), captionPoints, true));
    auto* amount = new QLabel(parent);
    amount->setObjectName(QString::fromLatin1(name));
    amount->setFont(sized(amount->font(), amountPoints, true));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(c);
    row->addWidget(new SteadyBox(amount, parent), 1);
    into->addLayout(row);
    return amount;
}

// Puts the field and its caption in one box, which takes over the field as its child. Callers keep
// the box where the pair must come and go together, as redraw does for the courier, the card
// account and the cash amount.
QWidget* labelled(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    auto* c = new QLabel(caption, box);
    c->setObjectName(QStringLiteral("fieldLabel"));
    l->addWidget(c);
    l->addWidget(field);
    field->setAccessibleName(caption);
    return box;
}

// Makes the combo show the entry whose id is `id`. `offset` is the number of fixed entries ahead
// of the list: with one, a match at list[2] selects entry 3. The first match wins.
void selectIn(QComboBox* combo, const Json& list, const Json& id, int offset)
{
    // Used when the id is null or not in the list: the fixed first entry if there is one,
    // otherwise no selection at all.
    int index = offset > 0 ? 0 : -1;
    if (!id.is_null()) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (member(list[i], "id") == id) {
                index = int(i) + offset;
                break;
            }
        }
    }
    if (combo->currentIndex() != index) {
        combo->setCurrentIndex(index);
    }
}

} // namespace

// Arrow keys move between the selection dialog's rows and Enter picks one,
// as in a list.
class RowKeys final : public QObject {
public:
    using QObject::QObject;
    // Installed on each product row. Returning true keeps the key from the button; keys not
    // handled here go on to it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* row = qobject_cast<QPushButton*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (!row) {
            return false;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The click closes the dialog, so the row is not touched again after it.
            row->click();
            return true;
        }
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            // Direct children come in the order they were created, which is also the order
            // openProductSelection lays them out in, so the next index is the row below. The
            // layout and this filter are children of the list too, but are not buttons.
            const auto rows = row->parentWidget()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
            const qsizetype at = rows.indexOf(row) + (key == Qt::Key_Down ? 1 : -1);
            if (at >= 0 && at < rows.size()) {
                rows[at]->setFocus();
                // The row sits in the list, the list in the scroll area's viewport, and the
                // viewport in the scroll area: three steps up. Another widget in between would
                // make the cast give null, and the view would stop following the focus.
                if (auto* scroll = qobject_cast<QScrollArea*>(row->parentWidget()->parentWidget()->parentWidget())) {
                    scroll->ensureWidgetVisible(rows[at]);
                }
            }
            // Also at the first and last row, so an arrow key there does not carry the focus out
            // of the list.
            return true;
        }
        return false;
    }
};

// ---- cart rows ----

CartRow::CartRow(PosScreenState* state, int index, QWidget* parent)
    : QWidget(parent), m_state(state), m_index(index)
{
    // The children get no layout: place() pins them by hand. Their texts and values come later,
    // from showLine.
    setObjectName(QStringLiteral("cartRow"));

    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("lineName"));
    m_name->setFont(sized(m_name->font(), 10.5, true));
    m_stock = new QLabel(this);
    m_stock->setObjectName(QStringLiteral("lineStock"));
    m_stock->setFont(sized(m_stock->font(), 8.5, false));

    m_price = new QLabel(this);
    m_price->setObjectName(QStringLiteral("linePrice"));
    m_price->setFont(sized(m_price->font(), 10, true));

    m_minus = iconButton(icons::Kind::MinusCircle, theme::grey(), QStringLiteral("lineMinus"),
                         QStringLiteral("Уменьшить"), this);
    m_quantity = new NumberField(this);
    m_quantity->setObjectName(QStringLiteral("qtyField"));
    m_quantity->setAccessibleName(QStringLiteral("Кол-во"));
    m_plus = iconButton(icons::Kind::PlusCircle, theme::primary(), QStringLiteral("linePlus"),
                        QStringLiteral("Увеличить"), this);

    m_discount = new NumberField(this);
    m_discount->setObjectName(QStringLiteral("discountField"));
    m_discount->setAccessibleName(QStringLiteral("Скидка"));

    m_amount = new QLabel(this);
    m_amount->setObjectName(QStringLiteral("lineAmount"));
    m_amount->setFont(sized(m_amount->font(), 11.5, true));

    m_bin = iconButton(icons::Kind::Bin, theme::red(), QStringLiteral("lineRemove"), QStringLiteral("Удалить"), this);

    // Every action names the line this row showed: a click that arrives after
    // the line left this position (the focus change before it ended an edit
    // that removed it) must not act on the next line.
    const int i = m_index;
    // Becomes null when the state is destroyed, and `act` then does nothing.
    QPointer<PosScreenState> s = state;
    const auto act = [this, s, i](auto&& f) {
        if (s && i < s->cart().size() && s->lineKey(i) == m_key) {
            f(*s);
        }
    };
    connect(m_minus, &QToolButton::clicked, this, [act, i] { act([i](PosScreenState& st) { st.stepDown(i); }); });
    connect(m_plus, &QToolButton::clicked, this, [act, i] { act([i](PosScreenState& st) { st.stepUp(i); }); });
    connect(m_bin, &QToolButton::clicked, this, [act, i] { act([i](PosScreenState& st) { st.removeLine(i); }); });
    m_quantity->onChange = [act, i](double v) { act([i, v](PosScreenState& st) { st.quantityEdited(i, v); }); };
    m_quantity->onStep = [act, i](int direction) {
        act([i, direction](PosScreenState& st) { direction > 0 ? st.stepUp(i) : st.stepDown(i); });
    };
    // Hands over the field's text as it stands when editing ends, not a number; the state turns it
    // into a quantity.
    connect(m_quantity, &NumberField::editingEnded, this, [act, i, q = m_quantity] {
        act([i, t = q->text()](PosScreenState& st) { st.quantityEditingFinished(i, t); });
    });
    m_discount->onChange = [act, i](double v) {
        act([i, v](PosScreenState& st) { st._updateCartItem(i, QStringLiteral("discount"), v); });
    };
}

// The key tells which line this is, the stamp which state of it. When both match what the row
// already shows, it returns before reading the line, which keeps a sync of a long cart cheap.
void CartRow::showLine(const Json& line, quint64 key, quint64 stamp)
{
    if (key == m_key && stamp == m_stamp) {
        return;
    }
    // Name, stock and price are written only when the row takes another line; under one key they
    // count as fixed. Both number fields are told as well, so they can tell another line from a
    // new value in the same one.
    const bool reassigned = key != m_key;
    m_key = key;
    m_stamp = stamp;
    if (reassigned) {
        m_name->setText(valueText(member(line, "name")));
        m_name->setToolTip(m_name->text());
        // Screen readers name each row's controls by its product.
        const QString suffix = QStringLiteral(": ") + m_name->text();
        m_quantity->setAccessibleName(QStringLiteral("Кол-во") + suffix);
        m_discount->setAccessibleName(QStringLiteral("Скидка") + suffix);
        m_stock->setText(QStringLiteral("Остаток: ") + valueText(member(line, "stock")));
        m_price->setText(valueText(member(line, "price")) + QStringLiteral(" сом"));
    }
    m_quantity->setValue(jsonToDouble(member(line, "cart_qty")), reassigned);
    m_discount->setValue(jsonToDouble(member(line, "discount")), reassigned);
    m_amount->setText(PosScreenState::lineAmountText(line) + QStringLiteral(" сом"));
}

void CartRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The rule runs between the cells' outer margins: it starts at kLeft, and 16 is kLeft plus
    // kRight. At width 660 it covers x from 12 up to 656.
    p.fillRect(QRect(12, height() - 1, width() - 16, 1), QColor(0xE5, 0xE7, 0xEB));
}

void CartRow::resizeEvent(QResizeEvent*)
{
    place();
}

// Sets each child's place from the row's current size and fonts. Runs on each resize, and once
// from buildRow before the row is ever shown.
void CartRow::place()
{
    const auto cells = cartColumns(width(), height());

    // Name over stock, the pair centred in the row.
    const QRect product = cells[0];
    const int nameH = m_name->fontMetrics().height();
    const int stockH = m_stock->fontMetrics().height();
    // With a row 60 high, a name of 18 and a stock text of 14, top is (60 - 18 - 2 - 14) / 2 = 13,
    // and the stock text starts at 33.
    const int top = (height() - nameH - 2 - stockH) / 2;
    pin(m_name, QRect(product.x(), top, product.width(), nameH));
    pin(m_stock, QRect(product.x(), top + nameH + 2, product.width(), stockH));
    pin(m_price, cells[1]);

    const QRect qty = cells[2];
    const QSize button(28, 28);
    // The discount field takes this height too, so both fields line up across the row.
    const int fieldH = m_quantity->sizeHint().height();
    pin(m_minus, centredIn(QRect(qty.x(), 0, button.width(), height()), button));
    // QRect::right() is the last pixel inside, hence the + 1. For a cell at x = 280, 101 wide,
    // right() is 380 and the button covers 353 to 380.
    pin(m_plus, centredIn(QRect(qty.right() + 1 - button.width(), 0, button.width(), height()), button));
    const int fieldX = qty.x() + button.width() + 1;
    // Leaves one free pixel beside each button. In that same cell the field starts at 309 and is
    // 380 - 28 - 309 = 43 wide, ending at 351 with the plus button at 353. It keeps at least 30 px
    // however narrow the cell is.
    const int fieldW = std::max(30, qty.right() - button.width() - fieldX);
    pin(m_quantity, QRect(fieldX, (height() - fieldH) / 2, fieldW, fieldH));

    const QRect discount = cells[3];
    // Stays at the cell's left edge and stops growing at 96 px, so a wide window does not stretch
    // it.
    pin(m_discount, QRect(discount.x(), (height() - fieldH) / 2, std::min(96, discount.width()), fieldH));
    pin(m_amount, cells[4]);
    pin(m_bin, centredIn(cells[5], button));
}

CartHeader::CartHeader(QWidget* parent) : QWidget(parent)
{
    // Five titles for six cells: the bin's column has none. The order must follow that of
    // cartColumns.
    const std::array<const char*, 5> texts{"Товар", "Цена", "Кол-во", "Скидка", "Сумма"};
    for (size_t i = 0; i < m_titles.size(); ++i) {
        auto* t = new QLabel(QString::fromUtf8(texts[i]), this);
        t->setFont(sized(t->font(), 10, true));
        // The quantity column, whose field stands in the middle between its two buttons.
        if (i == 2) {
            t->setAlignment(Qt::AlignCenter);
        }
        m_titles[i] = t;
    }
}

void CartHeader::resizeEvent(QResizeEvent*)
{
    const auto cells = cartColumns(width(), height());
    for (size_t i = 0; i < m_titles.size(); ++i) {
        pin(m_titles[i], cells[i]);
    }
}

CartList::CartList(PosScreenState* state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("cartList"));
    // Growing by a row repaints only the new strip, not every row above it.
    setAttribute(Qt::WA_StaticContents);
    // A row paints nothing but its bottom rule, so the white behind the lines is painted here.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Over the list rather than in place of it: the first line then repaints its own
    // strip and this text, not the whole cart.
    m_empty = new QLabel(QStringLiteral("Корзина пуста. Отсканируйте товар."), this);
    m_empty->setObjectName(QStringLiteral("emptyCart"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(sized(m_empty->font(), 12, false));
}

QSize CartList::sizeHint() const
{
    // Counts the rows in use, not those built: three lines with a fourth row waiting hidden still
    // ask for three heights.
    return {400, m_shown * CartRow::kHeight};
}

// A row's index is its place in m_rows and never changes; it is the lines that move from row to
// row. Rows are therefore added and dropped only at the end.
CartRow* CartList::buildRow()
{
    const int i = int(m_rows.size());
    auto* r = new CartRow(m_state, i, this);
    // Without this, a row made before the list is first shown would appear together with it, still
    // empty.
    r->hide();
    r->setGeometry(0, i * CartRow::kHeight, width(), CartRow::kHeight);
    // Applies the style first, as place() measures fonts and size hints that the style can change.
    r->ensurePolished();
    r->place(); // now, not when a scanned line first shows the row
    m_rows.push_back(r);
    return r;
}

// Runs a moment after a sync that asked for it and leaves at least one hidden row ready, so the
// next scanned line only has to be filled and shown. With three lines and three rows, it builds
// the fourth.
void CartList::buildAhead()
{
    // Cleared first, so that a later sync can queue the next run.
    m_aheadQueued = false;
    // A sold cart of hundreds of lines need not keep hundreds of hidden rows.
    while (m_rows.size() > size_t(m_shown) + kSpareRows) {
        // The row itself goes when control is back in the event loop, but its pointer leaves
        // m_rows at once, so sync and resizeEvent no longer reach it.
        m_rows.back()->deleteLater();
        m_rows.pop_back();
    }
    if (size_t(m_shown) == m_rows.size()) {
        buildRow();
    }
}

// Brings the rows in step with the cart: hides those past its end, builds what is missing, then
// fills them. Going from three lines to five with four rows built, it builds one and shows rows 3
// and 4.
void CartList::sync()
{
    const auto& cart = m_state->cart();
    const int n = int(cart.size());
    // Hidden, not deleted: the row may be the sender of the click that removed its line.
    for (int i = n; i < m_shown; ++i) {
        m_rows[size_t(i)]->hide();
    }
    while (m_rows.size() < size_t(n)) {
        buildRow();
    }
    for (int i = 0; i < n; ++i) {
        CartRow* r = m_rows[size_t(i)];
        // Filled before it is shown, so a new row is never painted with its former line.
        r->showLine(cart[i], m_state->lineKey(i), m_state->lineStamp(i));
        if (i >= m_shown) {
            r->show();
        }
    }
    // Set only after the loops, which need the old count to know which rows to hide and which to
    // show.
    m_shown = n;
    m_empty->setVisible(n == 0);
    const int h = n * CartRow::kHeight;
    // The scroll area resizes the list to its viewport but not below this minimum, and so gets its
    // scroll range from it.
    if (minimumHeight() != h) {
        setMinimumHeight(h);
    }
    // Two reasons to queue: no spare row is left, or too many are. The flag keeps quick scans from
    // starting more than one timer.
    if ((size_t(n) == m_rows.size() || m_rows.size() > size_t(n) + kSpareRows) && !m_aheadQueued) {
        m_aheadQueued = true;
        // After the new row is painted, while the cashier reaches for the next item.
        QTimer::singleShot(40, this, &CartList::buildAhead);
    }
}

void CartList::resizeEvent(QResizeEvent*)
{
    m_empty->setGeometry(rect());
    // Hidden rows follow the width too, so one shown later is already in place.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setGeometry(0, int(i) * CartRow::kHeight, width(), CartRow::kHeight);
    }
}

// ---- the screen ----

PosScreen::PosScreen(const AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    // Comes before the panes: their builders connect to the state, and the cart list keeps a
    // pointer to it.
    m_state = new PosScreenState(ctx, this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new TitleBar(QStringLiteral("Касса (POS) - Онлайн режим"), true, this);
    root->addWidget(bar);
    auto* split = new QHBoxLayout();
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    split->addWidget(buildCartPane(), 3);
    split->addWidget(buildPaymentPane(), 2);
    root->addLayout(split, 1);

    // The connections below use m_search and m_pay, which exist only once both panes are built.
    connect(bar, &TitleBar::backRequested, ctx.navigator, &Navigator::pop);
    connect(m_state, &PosScreenState::changed, this, &PosScreen::redraw);
    connect(m_state, &PosScreenState::notice, ctx.notices, &NoticeHost::show);
    connect(m_state, &PosScreenState::productSelectionRequested, this, &PosScreen::openProductSelection);
    connect(m_state, &PosScreenState::receiptRequested, this, [this](const Json& r) { showReceiptDialog(m_ctx, r); });
    connect(m_state, &PosScreenState::searchTextReset, m_search, &QLineEdit::clear);
    connect(m_state, &PosScreenState::searchFocusRequested, m_search, [this] { m_search->setFocus(); });

    // Keys a cashier reaches without the mouse; only while the desk itself has the focus,
    // so an open dialog keeps them.
    auto* findKey = new QShortcut(QKeySequence(Qt::Key_F2), this);
    findKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findKey, &QShortcut::activated, m_search, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
    auto* payKey = new QShortcut(QKeySequence(Qt::Key_F12), this);
    payKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(payKey, &QShortcut::activated, m_state, [this] {
        // While a sale is being processed the spinner covers the pay button, but the key still
        // works, so it needs this check of its own.
        if (!m_state->busy()) {
            m_state->_checkoutWithValidation();
        }
    });
    m_search->setToolTip(QStringLiteral("F2"));
    m_pay->setToolTip(QStringLiteral("F12"));

    // Gives the widgets their first contents, among them the pay button's caption, before the
    // lists are asked for.
    redraw();
    m_state->_loadMetadata();
}

void PosScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show moves the focus to the search field; when the desk is shown again, the
    // focus stays as it was.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_search->setFocus();
    }
}

QWidget* PosScreen::buildCartPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("cartPane"));
    auto* l = new QVBoxLayout(pane);
    l->setContentsMargins(20, 18, 20, 18);
    l->setSpacing(12);

    const QString label = QStringLiteral("Поиск товара (штрихкод, название)");
    m_search = new FramedLineEdit(8, pane);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(label);
    m_search->setAccessibleName(label);
    m_search->setFont(sized(m_search->font(), 11, false));
    m_search->addAction(icons::make(icons::Kind::Search, theme::grey()), QLineEdit::LeadingPosition);
    QAction* clear = m_search->addAction(icons::make(icons::Kind::Clear, theme::grey()), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("searchClear"));
    clear->setToolTip(QStringLiteral("Очистить"));
    l->addWidget(m_search);

    PosScreenState* s = m_state;
    // textEdited and not textChanged: when the state has the field cleared, that must not count as
    // a new search.
    connect(m_search, &QLineEdit::textEdited, s, &PosScreenState::searchEdited);
    connect(m_search, &QLineEdit::returnPressed, s, [this, s] {
        // A scanner's Enter can come after the answer to its last digit has
        // already added the product and emptied the field; giving up the
        // focus then would send the next scan nowhere.
        if (m_search->text().trimmed().isEmpty()) {
            // Leaves before clearFocus, so the field keeps the focus and can take the next scan.
            return;
        }
        m_search->clearFocus();
        s->searchSubmitted();
    });
    connect(clear, &QAction::triggered, s, &PosScreenState::searchCleared);

    auto* header = new CartHeader(pane);
    header->setObjectName(QStringLiteral("cartHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("QWidget#cartHeader { background: %1; border-top-left-radius: 10px;"
                                         " border-top-right-radius: 10px; }")
                              .arg(theme::panel().name()));
    header->setFixedHeight(40);
    l->addWidget(header);
    l->setSpacing(0);

    auto* body = new QFrame(pane);
    body->setObjectName(QStringLiteral("cartBody"));
    body->setStyleSheet(QStringLiteral("QFrame#cartBody { background: white; border: 1px solid %1;"
                                       " border-top: none; border-bottom-left-radius: 10px;"
                                       " border-bottom-right-radius: 10px; }")
                            .arg(theme::outline().name()));
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    m_cartScroll = new QScrollArea(body);
    // Lets the list take the viewport's width, which the columns are then shared out from; a
    // horizontal bar is not needed.
    m_cartScroll->setWidgetResizable(true);
    m_cartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cartScroll->setFocusPolicy(Qt::NoFocus); // a click on a row's button must not end a quantity edit
    m_cartList = new CartList(m_state, m_cartScroll);
    m_cartScroll->setWidget(m_cartList);
    bl->addWidget(m_cartScroll);
    l->addWidget(body, 1);
    return pane;
}

// Builds each control once, whatever the payment status or method. redraw later shows the ones
// that apply.
QWidget* PosScreen::buildPaymentPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("paymentPane"));
    pane->setAutoFillBackground(true);
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Window, theme::panel());
    pane->setPalette(pal);
    auto* l = new QVBoxLayout(pane);
    l->setContentsMargins(24, 18, 24, 20);
    l->setSpacing(14);
    PosScreenState* s = m_state;

    auto* selectors = new QHBoxLayout();
    selectors->setSpacing(12);
    m_client = new QComboBox(pane);
    m_client->setObjectName(QStringLiteral("clientSelector"));
    m_status = new QComboBox(pane);
    m_status->setObjectName(QStringLiteral("statusSelector"));
    // The item's data is what goes to the state, the text is only for show. redraw selects by
    // position, 0 for paid and 1 for debt, so this order has to stay.
    m_status->addItem(QStringLiteral("Оплачено"), QStringLiteral("PAID"));
    m_status->addItem(QStringLiteral("В долг"), QStringLiteral("DEBT"));
    auto* clientBox = labelled(QStringLiteral("Клиент"), m_client, pane);
    auto* statusBox = labelled(QStringLiteral("Оплата"), m_status, pane);
    // Ignoring the width hint, with equal stretch, keeps the two boxes at half each, however long
    // a client's name is.
    clientBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    selectors->addWidget(clientBox, 1);
    selectors->addWidget(statusBox, 1);
    l->addLayout(selectors);
    // Entry 0 is the fixed ordinary buyer and sends a null id; entry 3 is clients()[2]. This shift
    // has to agree with refillSelectors and with the offset redraw gives selectIn.
    connect(m_client, &QComboBox::activated, s, [this, s](int i) {
        s->setSelectedClient(i <= 0 ? Json() : member(s->clients()[size_t(i - 1)], "id"));
    });
    connect(m_status, &QComboBox::activated, s,
            [this, s](int i) { s->setPaymentStatus(m_status->itemData(i).toString()); });

    m_courier = new QComboBox(pane);
    m_courier->setObjectName(QStringLiteral("courierSelector"));
    m_courierBox = labelled(QStringLiteral("Курьер"), m_courier, pane);
    l->addWidget(m_courierBox);
    connect(m_courier, &QComboBox::activated, s, [s](int i) {
        s->setSelectedCourier(i <= 0 ? Json() : member(s->couriers()[size_t(i - 1)], "id"));
    });

    m_paidBox = new QWidget(pane);
    auto* pl = new QVBoxLayout(m_paidBox);
    pl->setContentsMargins(0, 4, 0, 0);
    pl->setSpacing(10);
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(12);
    m_cashTile = new QPushButton(QStringLiteral("НАЛИЧНЫЕ"), m_paidBox);
    m_cashTile->setObjectName(QStringLiteral("cashTile"));
    m_cardTile = new QPushButton(QStringLiteral("КАРТА"), m_paidBox);
    m_cardTile->setObjectName(QStringLiteral("cardTile"));
    for (auto* t : {m_cashTile, m_cardTile}) {
        t->setMinimumHeight(54);
        t->setCursor(Qt::PointingHandCursor);
        tiles->addWidget(t, 1);
    }
    pl->addLayout(tiles);
    // The tiles keep no checked state of their own: a click only sets the method, and redraw then
    // styles the chosen one.
    connect(m_cashTile, &QPushButton::clicked, s, [s] { s->setPaymentMethod(QStringLiteral("CASH")); });
    connect(m_cardTile, &QPushButton::clicked, s, [s] { s->setPaymentMethod(QStringLiteral("CARD")); });

    m_account = new QComboBox(m_paidBox);
    m_account->setObjectName(QStringLiteral("accountSelector"));
    m_cardBox = labelled(QStringLiteral("Счет для зачисления (Карта)"), m_account, m_paidBox);
    pl->addWidget(m_cardBox);
    // This combo has no fixed first entry, so its index is used as it is; a negative one means no
    // account.
    connect(m_account, &QComboBox::activated, s,
            [s](int i) { s->setSelectedAccount(i < 0 ? Json() : member(s->accounts()[size_t(i)], "id")); });

    m_received = new QLineEdit(m_paidBox);
    m_received->setObjectName(QStringLiteral("receivedField"));
    m_received->setPlaceholderText(QStringLiteral("0.00"));
    m_received->setFont(sized(m_received->font(), 12, false));
    m_cashBox = labelled(QStringLiteral("Получено от клиента (сом)"), m_received, m_paidBox);
    // Relies on labelled() giving its box a QVBoxLayout. The change row goes into the same box, so
    // it is hidden along with the cash field.
    auto* xl = static_cast<QVBoxLayout*>(m_cashBox->layout());
    xl->addSpacing(6);
    m_change = amountRow(xl, QStringLiteral("Сдача:"), 12, "changeAmount", 18, m_cashBox);
    pl->addWidget(m_cashBox);
    l->addWidget(m_paidBox);
    connect(m_received, &QLineEdit::textEdited, s, &PosScreenState::setReceivedText);

    // Takes up the spare height, so the total and the pay button stay at the bottom when the
    // controls above are hidden.
    l->addStretch(1);
    auto* line = new QFrame(pane);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::outline().name()));
    l->addWidget(line);

    m_total = amountRow(l, QStringLiteral("Итого к оплате:"), 13, "totalAmount", 22, pane);

    // Page 0 is the button and page 1 the spinner; redraw picks them by number. The fixed height
    // keeps the pane still when they swap.
    m_payStack = new QStackedWidget(pane);
    m_payStack->setFixedHeight(56);
    m_pay = new QPushButton(m_payStack);
    m_pay->setObjectName(QStringLiteral("payButton"));
    m_pay->setCursor(Qt::PointingHandCursor);
    m_pay->setFont(sized(m_pay->font(), 13, true));
    m_payStack->addWidget(m_pay);
    auto* spinnerBox = new QWidget(m_payStack);
    auto* sl = new QHBoxLayout(spinnerBox);
    auto* spinner = new Spinner(spinnerBox, 32, theme::primary());
    spinner->setObjectName(QStringLiteral("paySpinner"));
    sl->addWidget(spinner, 0, Qt::AlignCenter);
    m_payStack->addWidget(spinnerBox);
    l->addWidget(m_payStack);
    connect(m_pay, &QPushButton::clicked, s, &PosScreenState::_checkoutWithValidation);
    return pane;
}

// Clearing the combos loses their selection, so redraw must call selectIn for each one afterwards.
// The ids are not kept here: an entry is tied to its record by position alone.
void PosScreen::refillSelectors()
{
    m_client->clear();
    m_client->addItem(QStringLiteral("Обычный покупатель"));
    for (const Json& c : m_state->clients()) {
        m_client->addItem(valueText(member(c, "name")));
    }
    m_courier->clear();
    m_courier->addItem(QStringLiteral("Без курьера"));
    for (const Json& c : m_state->couriers()) {
        m_courier->addItem(valueText(member(c, "name")));
    }
    m_account->clear();
    // Qt selects the first item added to an empty combo by itself; selectIn sets it back to none
    // when the state has no account chosen.
    for (const Json& a : m_state->accounts()) {
        m_account->addItem(valueText(member(a, "name")) + QStringLiteral(" (") + valueText(member(a, "balance")) +
                           QStringLiteral(" сом)"));
    }
}

// Can be called at any time and as often as needed: it reads everything from the state, and the
// costly parts, such as lists and style sheets, run only when their revision or key has changed.
void PosScreen::redraw()
{
    const PosScreenState& s = *m_state;
    if (m_listsRevision != s.listsRevision()) {
        m_listsRevision = s.listsRevision();
        refillSelectors();
    }
    selectIn(m_client, s.clients(), s.selectedClient(), 1);
    selectIn(m_courier, s.couriers(), s.selectedCourier(), 1);
    selectIn(m_account, s.accounts(), s.selectedAccount(), 0);
    // Any status other than DEBT is shown as paid.
    const bool paid = s.paymentStatus() != QLatin1String("DEBT");
    m_status->setCurrentIndex(paid ? 0 : 1);
    m_courierBox->setVisible(!s.couriers().empty());

    const bool cash = s.paymentMethod() == QLatin1String("CASH");
    m_paidBox->setVisible(paid);
    const QString tileKey = cash ? QStringLiteral("cash") : QStringLiteral("card");
    // Setting a style sheet makes Qt polish the widget again, so it is done only when the method
    // has changed, not on each scan.
    if (tileKey != m_tileStyleKey) {
        m_tileStyleKey = tileKey;
        const QString on = QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %2;"
                                          " border-radius: 10px; font-weight: bold; font-size: 12pt; }")
                               .arg(theme::primaryContainer().name(), theme::primary().name());
        const QString off = QStringLiteral("QPushButton { background: white; color: #374151; border: 1px solid #BDBDBD;"
                                           " border-radius: 10px; font-weight: bold; font-size: 12pt; }"
                                           " QPushButton:hover { background: #F8FAFC; }");
        m_cashTile->setStyleSheet(cash ? on : off);
        m_cardTile->setStyleSheet(cash ? off : on);
    }
    m_cardBox->setVisible(paid && !cash);
    const bool cashShown = paid && cash;
    // isHidden() tells whether the box itself was hidden; isVisible() would also be false while
    // the whole desk is out of sight, and a redraw then would wipe an amount already typed.
    if (cashShown && m_cashBox->isHidden()) {
        m_received->clear(); // a field shown anew starts empty; the amount itself stays
    }
    m_cashBox->setVisible(cashShown);
    m_change->setText(s.changeText());
    // Red when the received amount falls short, green otherwise.
    const int changeStyle = s.changeIsShort() ? 1 : 0;
    if (changeStyle != m_changeStyle) {
        m_changeStyle = changeStyle;
        // A palette change repaints the label; a style sheet change would polish it anew.
        QPalette pal = m_change->palette();
        pal.setColor(QPalette::WindowText, changeStyle ? theme::red() : theme::green());
        m_change->setPalette(pal);
    }

    // Counted before the sync, so that only a growing cart scrolls to its end; a changed or
    // removed line leaves the view where the cashier has it.
    const int before = m_cartList->rowCount();
    m_cartList->sync();
    if (m_cartList->rowCount() > before) {
        QPointer<QScrollArea> scroll = m_cartScroll;
        // Waits for the event loop, because the scroll bar learns of the list's new height only
        // when the layout has run. Read at once, maximum() would stop short of the new line.
        QTimer::singleShot(0, m_cartScroll, [scroll] {
            if (scroll) {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
        });
    }
    m_total->setText(groupedAmount(s.total()) + QStringLiteral(" сом"));

    m_payStack->setCurrentIndex(s.busy() ? 1 : 0);
    // The caption and the colours depend only on paid or debt, so they are set together when that
    // changes.
    const QString payKey = paid ? QStringLiteral("paid") : QStringLiteral("debt");
    if (payKey != m_payStyleKey) {
        m_payStyleKey = payKey;
        m_pay->setText(paid ? QStringLiteral("ОПЛАТИТЬ") : QStringLiteral("ОФОРМИТЬ В ДОЛГ"));
        const QColor bg = paid ? theme::green() : theme::red();
        m_pay->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px; }"
                                            " QPushButton:hover { background: %2; }")
                                 .arg(bg.name(), bg.darker(115).name()));
    }
}

// Shows the products to choose from, one button each. The dialog belongs to the overlay host and
// not to this screen, so its handlers must allow for the state being gone.
void PosScreen::openProductSelection(const Json& products)
{
    OverlayDialog* d = m_ctx.overlays->open(QStringLiteral("Выберите товар"), true);
    d->setObjectName(QStringLiteral("productDialog"));
    d->setCardWidth(560);
    auto* scroll = new QScrollArea(d->card());
    scroll->setFixedHeight(400);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("productList"));
    list->setAttribute(Qt::WA_StyledBackground);
    list->setStyleSheet(QStringLiteral(
        "QWidget#productList { background: white; }"
        " QPushButton#productRow { background: white; border: none; border-bottom: 1px solid #E5E7EB;"
        " border-radius: 0; padding: 0; text-align: left; }"
        " QPushButton#productRow:hover, QPushButton#productRow:focus { background: %1; }")
                            .arg(theme::primaryContainer().name()));
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    QPointer<PosScreenState> state = m_state;
    QPushButton* first = nullptr;
    // One filter serves all the rows and is deleted with the list.
    auto* keys = new RowKeys(list);
    for (const Json& p : products) {
        auto* row = new QPushButton(list);
        row->installEventFilter(keys);
        row->setObjectName(QStringLiteral("productRow"));
        row->setCursor(Qt::PointingHandCursor);
        auto* rl = new QVBoxLayout(row);
        rl->setContentsMargins(14, 8, 14, 8);
        rl->setSpacing(2);
        auto* name = new QLabel(valueText(member(p, "name")), row);
        name->setFont(sized(name->font(), 11, false));
        name->setStyleSheet(QStringLiteral("color: #1F2937;"));
        auto* info = new QLabel(QStringLiteral("Цена: ") + valueText(member(p, "price")) +
                                    QStringLiteral(" сом | Остаток: ") + valueText(member(p, "stock")),
                                row);
        info->setObjectName(QStringLiteral("productInfo"));
        info->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
        for (auto* lab : {name, info}) {
            // Lets the mouse through to the button beneath, so hovering and clicking work over the
            // text as well.
            lab->setAttribute(Qt::WA_TransparentForMouseEvents);
            rl->addWidget(lab);
        }
        row->setAccessibleName(name->text());
        // A QPushButton's size hint comes from its own text and icon and ignores a layout inside
        // it, so the height is taken from the layout.
        row->setFixedHeight(rl->sizeHint().height());
        ll->addWidget(row);
        // The product is captured by value, because `products` is only a reference and the click
        // comes long after this call has returned.
        connect(row, &QPushButton::clicked, d, [d, state, p] {
            d->close();
            if (state) {
                state->productChosen(p);
            }
        });
        if (!first) {
            first = row;
        }
    }
    // Keeps a short list at the top instead of spreading its rows over the 400 px.
    ll->addStretch(1);
    scroll->setWidget(list);
    d->body()->addWidget(scroll);
    // With the focus on the first row, the arrow keys and Enter work straight away. An empty list
    // has no row to take it.
    if (first) {
        first->setFocus();
    }
}

} // namespace orvel
