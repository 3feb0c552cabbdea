#include "screens/pos/cart_list.h"

#include "core/number_text.h"
#include "screens/pos/pos_screen_state.h"
#include "ui/icons.h"
#include "ui/number_field.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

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

std::array<QRect, 6> cartColumns(int width, int height) {
    const int total = 11;
    const int free = std::max(0, width - kLeft - kRight - kGap * 5 - kBinWidth);
    std::array<QRect, 6> cells;
    int x = kLeft;
    int share = 0;
    for (size_t i = 0; i < kShares.size(); ++i) {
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
void pin(QWidget* w, const QRect& r) {
    w->setFixedSize(r.size());
    w->move(r.topLeft());
}

QRect centredIn(const QRect& cell, QSize size) {
    return QRect(cell.x() + (cell.width() - size.width()) / 2, cell.y() + (cell.height() - size.height()) / 2,
                 size.width(), size.height());
}

QToolButton* iconButton(icons::Kind kind, const QColor& colour, const QString& name,
                        const QString& accessible, QWidget* parent) {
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

} // namespace

CartRow::CartRow(PosScreenState* state, int index, QWidget* parent)
    : QWidget(parent), m_state(state), m_index(index) {
    setObjectName(QStringLiteral("cartRow"));
    // Reached with Tab only: a click on a row's buttons must not take the focus from a field.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Delete — удалить строку, + и − — количество"));

    m_name = new ElidedLabel(QString(), this, 2);
    m_name->setObjectName(QStringLiteral("lineName"));
    m_name->setFont(sized(m_name->font(), 10.5, true));
    m_stock = new QLabel(this);
    m_stock->setObjectName(QStringLiteral("lineStock"));
    m_stock->setFont(sized(m_stock->font(), 8.5, false));

    // A price or sum too wide for its column steps its type down rather than lose digits.
    m_price = new FitLabel(10, 7, this);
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

    m_amount = new FitLabel(11.5, 7, this);
    m_amount->setObjectName(QStringLiteral("lineAmount"));
    m_amount->setFont(sized(m_amount->font(), 11.5, true));

    m_bin = iconButton(icons::Kind::Bin, theme::red(), QStringLiteral("lineRemove"),
                       QStringLiteral("Удалить"), this);

    // Every action names the line this row showed: a click that arrives after
    // the line left this position (the focus change before it ended an edit
    // that removed it) must not act on the next line.
    const int i = m_index;
    QPointer<PosScreenState> s = state;
    const auto act = [this, s, i](auto&& f) {
        if (s && i < s->cart().size() && s->lineKey(i) == m_key) {
            f(*s);
        }
    };
    connect(m_minus, &QToolButton::clicked, this,
            [act, i] { act([i](PosScreenState& st) { st.stepDown(i); }); });
    connect(m_plus, &QToolButton::clicked, this,
            [act, i] { act([i](PosScreenState& st) { st.stepUp(i); }); });
    connect(m_bin, &QToolButton::clicked, this,
            [act, i] { act([i](PosScreenState& st) { st.removeLine(i); }); });
    m_quantity->onChange = [act, i](double v) {
        act([i, v](PosScreenState& st) { st.quantityEdited(i, v); });
    };
    m_quantity->onStep = [act, i](int direction) {
        act([i, direction](PosScreenState& st) { direction > 0 ? st.stepUp(i) : st.stepDown(i); });
    };
    m_act = [act](std::function<void(PosScreenState&)> f) { act(f); };
    m_quantity->installEventFilter(this);
    connect(m_quantity, &NumberField::editingEnded, this, [act, i, q = m_quantity] {
        act([i, t = q->text()](PosScreenState& st) { st.quantityEditingFinished(i, t); });
    });
    m_discount->onChange = [act, i](double v) {
        act([i, v](PosScreenState& st) { st._updateCartItem(i, CartField::Discount, v); });
    };
}

void CartRow::showLine(const CartLine& line, quint64 key, quint64 stamp) {
    if (key == m_key && stamp == m_stamp) {
        return;
    }
    const bool reassigned = key != m_key;
    m_key = key;
    m_stamp = stamp;
    if (reassigned) {
        // On two lines, then cut with "…" where the column is too narrow; the whole name in
        // the tooltip and for screen readers, who also hear it as the row's and its
        // controls' names.
        const QString name = valueText(member(line.record, "name"));
        m_name->setFullText(name);
        if (m_name->text().count(QLatin1Char('\n')) + 1 != m_nameLines) {
            place();
        }
        setAccessibleName(name);
        const QString suffix = QStringLiteral(": ") + name;
        m_quantity->setAccessibleName(QStringLiteral("Кол-во") + suffix);
        m_discount->setAccessibleName(QStringLiteral("Скидка") + suffix);
        QString second = QStringLiteral("Остаток: ") + valueText(member(line.record, "stock"));
        // Found with no server: its price and stock are what the server said then.
        QString look;
        if (const Json& cached = member(line.record, "cached_at"); cached.is_number_integer()) {
            second += QStringLiteral(" · без связи, цена на ") +
                      QDateTime::fromMSecsSinceEpoch(cached.get<qint64>())
                          .toLocalTime()
                          .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
            look = QStringLiteral("color: %1;").arg(theme::orange().name());
        }
        // Only when it changes: each new style sheet polishes the label anew.
        if (m_stock->styleSheet() != look) {
            m_stock->setStyleSheet(look);
        }
        m_stock->setText(second);
        m_price->setFigure(valueText(member(line.record, "price")) + QStringLiteral(" сом"));
    }
    m_quantity->setValue(line.quantity, reassigned);
    m_discount->setValue(line.discount, reassigned);
    m_amount->setFigure(line.amountText() + QStringLiteral(" сом"));
}

void CartRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(12, height() - 1, width() - 16, 1), theme::divider());
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::primary(), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8, 8);
    }
}

QList<QWidget*> CartRow::tabStops() const {
    return {const_cast<CartRow*>(this), m_quantity, m_discount};
}

void CartRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CartRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool CartRow::lineKey(QKeyEvent* e) {
    const int i = m_index;
    switch (e->key()) {
    case Qt::Key_Plus:
        m_act([i](PosScreenState& st) { st.stepUp(i); });
        return true;
    case Qt::Key_Minus:
        m_act([i](PosScreenState& st) { st.stepDown(i); });
        return true;
    default:
        return false;
    }
}

void CartRow::keyPressEvent(QKeyEvent* e) {
    if (lineKey(e)) {
        return;
    }
    const int i = m_index;
    if (e->key() == Qt::Key_Delete) {
        m_act([i](PosScreenState& st) { st.removeLine(i); });
        emit removedByKey();
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        const auto* list = static_cast<CartList*>(parentWidget());
        const int to = i + (e->key() == Qt::Key_Up ? -1 : 1);
        if (to >= 0 && to < list->rowCount()) {
            list->row(to)->setFocus(Qt::TabFocusReason);
        }
        return;
    }
    if (typesText(e)) {
        emit typed(e->key(), e->text());
        return;
    }
    QWidget::keyPressEvent(e);
}

bool CartRow::eventFilter(QObject* watched, QEvent* event) {
    // In the quantity field + and − step the line: neither is part of a quantity.
    if (watched == m_quantity && event->type() == QEvent::KeyPress) {
        return lineKey(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void CartRow::resizeEvent(QResizeEvent*) {
    place();
}

void CartRow::place() {
    const auto cells = cartColumns(width(), height());

    // Name over stock, the pair centred in the row.
    const QRect product = cells[0];
    m_nameLines = m_name->linesAt(product.width());
    const int nameH =
        m_name->fontMetrics().height() + (m_nameLines - 1) * m_name->fontMetrics().lineSpacing();
    const int stockH = m_stock->fontMetrics().height();
    const int top = (height() - nameH - 2 - stockH) / 2;
    pin(m_name, QRect(product.x(), top, product.width(), nameH));
    pin(m_stock, QRect(product.x(), top + nameH + 2, product.width(), stockH));
    pin(m_price, cells[1]);

    const QRect qty = cells[2];
    const QSize button(28, 28);
    const int fieldH = m_quantity->sizeHint().height();
    pin(m_minus, centredIn(QRect(qty.x(), 0, button.width(), height()), button));
    pin(m_plus, centredIn(QRect(qty.right() + 1 - button.width(), 0, button.width(), height()), button));
    const int fieldX = qty.x() + button.width() + 1;
    const int fieldW = std::max(30, qty.right() - button.width() - fieldX);
    pin(m_quantity, QRect(fieldX, (height() - fieldH) / 2, fieldW, fieldH));

    const QRect discount = cells[3];
    pin(m_discount, QRect(discount.x(), (height() - fieldH) / 2, std::min(96, discount.width()), fieldH));
    pin(m_amount, cells[4]);
    pin(m_bin, centredIn(cells[5], button));
}

CartHeader::CartHeader(QWidget* parent) : QWidget(parent) {
    const std::array<const char*, 5> texts{"Товар", "Цена", "Кол-во", "Скидка", "Сумма"};
    for (size_t i = 0; i < m_titles.size(); ++i) {
        auto* t = new QLabel(QString::fromUtf8(texts[i]), this);
        t->setFont(sized(t->font(), 10, true));
        if (i == 2) {
            t->setAlignment(Qt::AlignCenter);
        }
        m_titles[i] = t;
    }
}

void CartHeader::resizeEvent(QResizeEvent*) {
    const auto cells = cartColumns(width(), height());
    for (size_t i = 0; i < m_titles.size(); ++i) {
        pin(m_titles[i], cells[i]);
    }
}

CartList::CartList(PosScreenState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("cartList"));
    // Growing by a row repaints only the new strip, not every row above it.
    setAttribute(Qt::WA_StaticContents);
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

QSize CartList::sizeHint() const {
    return {400, m_shown * CartRow::kHeight};
}

void CartList::chain(CartRow* row, QWidget* after) {
    if (!after) {
        return;
    }
    for (QWidget* stop : row->tabStops()) {
        QWidget::setTabOrder(after, stop);
        after = stop;
    }
}

void CartList::setTabAnchor(QWidget* before) {
    m_tabAnchor = before;
    QWidget* after = before;
    for (CartRow* r : m_rows) {
        chain(r, after);
        after = r->tabStops().constLast();
    }
}

CartRow* CartList::buildRow() {
    const int i = int(m_rows.size());
    auto* r = new CartRow(m_state, i, this);
    connect(r, &CartRow::removedByKey, this, &CartList::lineRemovedByKey);
    connect(r, &CartRow::typed, this, &CartList::typedOnLine);
    chain(r, m_rows.empty() ? m_tabAnchor.data() : m_rows.back()->tabStops().constLast());
    r->hide();
    r->setGeometry(0, i * CartRow::kHeight, width(), CartRow::kHeight);
    r->ensurePolished();
    r->place(); // now, not when a scanned line first shows the row
    m_rows.push_back(r);
    return r;
}

void CartList::buildAhead() {
    m_aheadQueued = false;
    // A sold cart of hundreds of lines need not keep hundreds of hidden rows.
    while (m_rows.size() > size_t(m_shown) + kSpareRows) {
        m_rows.back()->deleteLater();
        m_rows.pop_back();
    }
    if (size_t(m_shown) == m_rows.size()) {
        buildRow();
    }
}

void CartList::sync() {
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
        r->showLine(cart[i], m_state->lineKey(i), m_state->lineStamp(i));
        if (i >= m_shown) {
            r->show();
        }
    }
    m_shown = n;
    m_empty->setVisible(n == 0);
    const int h = n * CartRow::kHeight;
    if (minimumHeight() != h) {
        setMinimumHeight(h);
    }
    if ((size_t(n) == m_rows.size() || m_rows.size() > size_t(n) + kSpareRows) && !m_aheadQueued) {
        m_aheadQueued = true;
        // After the new row is painted, while the cashier reaches for the next item.
        QTimer::singleShot(40, this, &CartList::buildAhead);
    }
}

void CartList::resizeEvent(QResizeEvent*) {
    m_empty->setGeometry(rect());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setGeometry(0, int(i) * CartRow::kHeight, width(), CartRow::kHeight);
    }
}

} // namespace orvel
