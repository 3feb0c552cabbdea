/*
 * Lists the sales in a table whose cells are painted by hand, with a copy and a printer symbol in
 * each row, and hands clicks and keys to the state object. The delegate uses the same rectangles
 * for painting a symbol and for testing a click, so what is seen and what reacts stay together.
 * The screen's event filter tells the delegate where the pointer is. The state answers with
 * signals that redraw the page, fill the clipboard, or open a receipt or a sale's details. All of
 * this is connected before _loadSales() starts.
 */
#include "screens/sales/sales_history_screen.h"

#include "screens/receipt/receipt_dialog.h"
#include "screens/sales/sale_details_screen.h"
#include "screens/sales/sales_table_accessible.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/notice_host.h"
#include "ui/screen_frame.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace orvel {

namespace {

// The printer column keeps this width; the other six share what is left.
constexpr int kPrintWidth = 50;
// These must add up to 10, the number placeColumns() divides by.
constexpr std::array<int, 6> kShares{2, 2, 1, 1, 2, 2};
// Used for the cells and in the header's stylesheet, so headings and texts share the same side
// padding.
constexpr int kPad = 12;

QFont px(QFont f, int pixels, int weight = QFont::Normal) {
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString textOf(const QModelIndex& index) {
    return index.data(Qt::DisplayRole).toString();
}

QString secondOf(const QModelIndex& index) {
    return index.data(SalesTableModel::SecondLineRole).toString();
}

enum class Overflow { Elide, Shrink };

// Text too wide for its cell ends in "…"; a sum instead steps its type down (to 9 px) and
// keeps every digit: "149998…" would read as another sum.
void drawText(QPainter* p, const QRect& r, const QString& text, QFont font, const QColor& colour,
              Qt::Alignment align, Overflow overflow = Overflow::Elide) {
    // The font is a copy, so the delegate's stored one keeps its size. From 14 px there are at
    // most five steps.
    if (overflow == Overflow::Shrink) {
        while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(text) > r.width()) {
            font.setPixelSize(font.pixelSize() - 1);
        }
    }
    p->setFont(font);
    p->setPen(colour);
    const QFontMetrics fm(font);
    p->drawText(r, int(align | Qt::AlignVCenter), fm.elidedText(text, Qt::ElideRight, r.width()));
}

// Two lines centred together in the cell; the second only when it has text.
void twoLines(QPainter* p, const QRect& cell, const QString& first, const QFont& f1, const QColor& c1,
              const QString& second, const QFont& f2, const QColor& c2, Qt::Alignment align,
              Overflow overflow = Overflow::Elide) {
    const QRect r = cell.adjusted(kPad, 0, -kPad, 0);
    const int h1 = QFontMetrics(f1).height();
    // The 2 px gap is counted in h2 and vanishes with the second line. In a 60 px cell with text
    // heights 20 and 15, h2 is 17, the first line starts at (60 - 20 - 17) / 2 = 11 and the second
    // at 33.
    const int h2 = second.isEmpty() ? 0 : QFontMetrics(f2).height() + 2;
    const int top = r.top() + (r.height() - h1 - h2) / 2;
    drawText(p, QRect(r.left(), top, r.width(), h1), first, f1, c1, align, overflow);
    if (!second.isEmpty()) {
        drawText(p, QRect(r.left(), top + h1 + 2, r.width(), h2 - 2), second, f2, c2, align, overflow);
    }
}

} // namespace

const SalesDelegate::Fonts& SalesDelegate::fonts(const QFont& base) const {
    // The set is built once per base font and kept. The reference returned points into it, so a
    // call with another base font changes what it shows.
    if (!m_fonts || !(m_fonts->base == base)) {
        m_fonts = Fonts{base,
                        px(base, 14, QFont::Bold),
                        px(base, 12),
                        px(base, 14, QFont::DemiBold),
                        px(base, 12, QFont::Bold),
                        px(base, 13),
                        px(base, 11, QFont::Bold)};
        // Measuring a font makes Qt load it. The constructor calls fonts() for the table's font,
        // so this is done before the first paint.
        for (const QFont* f : {&m_fonts->bold, &m_fonts->small, &m_fonts->client, &m_fonts->smallBold,
                               &m_fonts->owner, &m_fonts->initial}) {
            QFontMetrics(*f).height();
        }
    }
    return *m_fonts;
}

// Works out the same layout as twoLines() does for two lines, then puts the symbol after the first
// one. A change to the heights or the gap there has to be made here as well.
QRect SalesDelegate::copyRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect r = option.rect.adjusted(kPad, 0, -kPad, 0);
    const Fonts& font = fonts(option.font);
    const QFontMetrics bold(font.bold);
    const int h1 = bold.height();
    const int h2 = QFontMetrics(font.small).height() + 2;
    const int top = r.top() + (r.height() - h1 - h2) / 2;
    // The width is capped to leave 24 px for the gap of 6 and the symbol of 16. With 116 px inside
    // the padding, a number 80 px wide puts the symbol at 86; one 200 px wide is capped at 92, so
    // the symbol spans 98 to 114 and stays in the cell.
    const int textWidth =
        std::min(bold.horizontalAdvance(textOf(index.siblingAtColumn(SalesTableModel::CheckColumn))),
                 std::max(0, r.width() - 24));
    // Centred on the first line's height: a 20 px line leaves 2 px above the symbol.
    return QRect(r.left() + textWidth + 6, top + (h1 - 16) / 2, 16, 16);
}

QRect SalesDelegate::printerRect(const QRect& cell) {
    // A 32 px square around the cell's centre. It is both the click target and the lit circle; the
    // symbol itself is drawn 6 px further in.
    return QRect(cell.center().x() - 16, cell.center().y() - 16, 32, 32);
}

SalesDelegate::Hit SalesDelegate::hitAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                                        QPoint pos) const {
    if (index.column() == SalesTableModel::PrintColumn && printerRect(option.rect).contains(pos)) {
        return Hit::Printer;
    }
    if (index.column() == SalesTableModel::CheckColumn &&
        copyRect(option, index).adjusted(-4, -4, 4, 4).contains(pos)) {
        return Hit::Copy;
    }
    // Everything else counts as the row, the other columns and the space around the symbols
    // included.
    return Hit::Row;
}

bool SalesDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    const auto type = event->type();
    // A click counts on release. Presses and moves return false and stay with the view.
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) {
        return false;
    }
    const Hit hit = hitAt(option, index, me->position().toPoint());
    // The release of the first click has already reported the row, so the second press does not
    // report it again.
    if (type == QEvent::MouseButtonDblClick && hit == Hit::Row) {
        return false;
    }
    // The second press of a double click on a symbol is that symbol's second click: the view
    // passes on no release after it, and must not take it for opening the row.
    switch (hit) {
    case Hit::Copy:
        emit copyClicked(index);
        break;
    case Hit::Printer:
        emit printClicked(index);
        break;
    case Hit::Row:
        emit rowClicked(index);
        break;
    }
    // Tells the view that the event has been dealt with.
    return true;
}

void SalesDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Pen, brush and font change below, and the painter is shared with the cells drawn after this
    // one; restore() at the end puts them back.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect;
    // Compares rows only, so each cell of the row under the pointer is tinted, not just the one it
    // is over.
    const bool rowHovered = m_hovered.isValid() && m_hovered.row() == index.row();
    // The keyboard's row: tinted across, with a bar at its start, while the list has the focus.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const bool current = view && view->hasFocus() && view->currentIndex().row() == index.row();
    p->fillRect(cell, rowHovered || current ? theme::rowHighlight() : QColor(Qt::white));
    p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), theme::divider());
    // Drawn in the first column only, or the bar would appear at the start of each cell.
    if (current && index.column() == 0) {
        p->fillRect(QRect(cell.left(), cell.top(), 3, cell.height()), theme::primary());
    }

    const Fonts& font = fonts(option.font);
    const QColor dark = theme::text();
    const QColor grey = theme::grey();
    switch (index.column()) {
    case SalesTableModel::CheckColumn: {
        twoLines(p, cell, textOf(index), font.bold, dark, secondOf(index), font.small, grey, Qt::AlignLeft);
        const QRect copy = copyRect(option, index);
        // The same 4 px margin as in hitAt(), so the symbol lights up where a click would copy the
        // number.
        const bool lit = rowHovered && copy.adjusted(-4, -4, 4, 4).contains(m_pos);
        (lit ? m_copyLit : m_copy).paint(p, copy);
        break;
    }
    case SalesTableModel::ClientColumn:
        twoLines(p, cell, textOf(index), font.client, dark, secondOf(index), font.small, grey, Qt::AlignLeft);
        break;
    case SalesTableModel::StatusColumn: {
        const QColor colour =
            theme::colourOf(StatusColour(index.data(SalesTableModel::StatusColourRole).toInt()));
        const QFont& f = font.smallBold;
        const QFontMetrics fm(f);
        // The badge fits its text with 8 px on each side. In a cell 100 px wide, avail is 84 and
        // the text may take 68; a text of 40 px gives a badge of 56.
        const QRect avail = cell.adjusted(kPad, 0, -4, 0);
        const QString text = fm.elidedText(textOf(index), Qt::ElideRight, std::max(0, avail.width() - 16));
        const int w = std::min(avail.width(), fm.horizontalAdvance(text) + 16);
        const QRect badge(avail.left(), cell.center().y() - 12, w, 24);
        QColor fill = colour;
        fill.setAlphaF(0.1);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(badge, 6, 6);
        drawText(p, badge, text, f, colour, Qt::AlignHCenter);
        break;
    }
    case SalesTableModel::TotalColumn:
        // Right-aligned and shrunk rather than cut, as the paid sums are.
        drawText(p, cell.adjusted(kPad, 0, -kPad, 0), textOf(index), font.bold, dark, Qt::AlignRight,
                 Overflow::Shrink);
        break;
    case SalesTableModel::PaidColumn:
        twoLines(p, cell, textOf(index), font.bold,
                 index.data(SalesTableModel::FullyPaidRole).toBool() ? theme::green() : QColor(Qt::black),
                 secondOf(index), font.smallBold, theme::red(), Qt::AlignRight, Overflow::Shrink);
        break;
    case SalesTableModel::OwnerColumn: {
        const QFont& nameFont = font.owner;
        const QFontMetrics fm(nameFont);
        // The 36 px are the circle of 28 and the gap of 8. The name is cut here first, because its
        // final width decides where the circle goes.
        const QString name =
            fm.elidedText(textOf(index), Qt::ElideRight, std::max(0, cell.width() - 2 * kPad - 36));
        const int w = 28 + 8 + fm.horizontalAdvance(name);
        // Circle and name are centred together but never start left of the padding: in a 200 px
        // cell a name of 60 px makes w 96 and left 52.
        const int left = cell.left() + std::max(kPad, (cell.width() - w) / 2);
        const QRect circle(left, cell.center().y() - 14, 28, 28);
        p->setPen(Qt::NoPen);
        p->setBrush(theme::divider());
        p->drawEllipse(circle);
        drawText(p, circle, secondOf(index), font.initial, Qt::black, Qt::AlignHCenter);
        // The rectangle ends 6 px before the cell's edge and is at least 6 px wider than a name
        // that fits the limit above, so drawText() does not cut it a second time.
        drawText(p,
                 QRect(circle.right() + 8, cell.top(), cell.right() - circle.right() - 8 - kPad / 2,
                       cell.height()),
                 name, nameFont, dark, Qt::AlignLeft);
        break;
    }
    case SalesTableModel::PrintColumn: {
        const QRect r = printerRect(cell);
        const bool lit = rowHovered && r.contains(m_pos);
        if (lit) {
            p->setPen(Qt::NoPen);
            p->setBrush(theme::divider());
            p->drawEllipse(r);
        }
        (lit ? m_printerLit : m_printer).paint(p, r.adjusted(6, 6, -6, -6));
        break;
    }
    default:
        break;
    }
    p->restore();
}

SalesHistoryScreen::SalesHistoryScreen(const AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    m_state = new SalesHistoryScreenState(ctx.settings, ctx.store, this);
    QVBoxLayout* root = frameScreen(this, QStringLiteral("Список продаж"), ctx.navigator).root;

    // Page 0 is the spinner and page 1 the list; redraw() picks them by these numbers.
    m_stack = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(m_stack);
    auto* sl = new QVBoxLayout(spinnerPage);
    auto* spinner = new Spinner(spinnerPage, 36, theme::primary());
    spinner->setObjectName(QStringLiteral("salesSpinner"));
    sl->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    auto* page = new QWidget(m_stack);
    auto* pl = new QVBoxLayout(page);
    pl->setContentsMargins(24, 18, 24, 18);
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("salesCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#salesCard { background: white; border: 1px solid #E3E8EF;"
                                       " border-radius: 12px; }"));
    auto* cl = new QVBoxLayout(card);
    // The 1 px margins keep the children off the card's border.
    cl->setContentsMargins(1, 1, 1, 8);
    cl->setSpacing(0);
    m_progress = new QProgressBar(card);
    m_progress->setObjectName(QStringLiteral("salesProgress"));
    m_progress->setAccessibleName(QStringLiteral("Загрузка продаж"));
    // An empty range makes the bar a busy indicator that shows no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                             " QProgressBar::chunk { background: %1; }")
                                  .arg(theme::primary().name()));
    cl->addWidget(m_progress);

    m_table = new QTableView(card);
    addSalesTablePresses(m_table);
    m_table->setObjectName(QStringLiteral("salesTable"));
    m_table->setAccessibleName(QStringLiteral("Список продаж"));
    m_table->setModel(m_state->model());
    m_delegate = new SalesDelegate(m_table);
    m_delegate->fonts(m_table->font());
    m_table->setItemDelegate(m_delegate);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    // Nothing gets selected, but the arrows still move the current index, which is what paint()
    // marks.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list: moving along a row's cells would show nothing, since the whole row
    // is marked, and would keep the back arrow out of reach.
    m_table->setTabKeyNavigation(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events arrive only while a button is held and the hover would not
    // follow the pointer.
    m_table->setMouseTracking(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Rows cannot change height, which repaintRow() relies on when it uses kRowHeight.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(SalesDelegate::kRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    // Widths are set by placeColumns() alone; the user cannot drag them.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setFixedHeight(44);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: %1; color: %2; font-weight: bold;"
                       " border: none; border-bottom: 1px solid %3; padding-left: %4px;"
                       " padding-right: %4px; }")
            .arg(theme::panel().name(), theme::grey().name(), theme::divider().name())
            .arg(kPad));
    // A slim bar that stays clear of the card's rounded corners.
    m_table->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 12px; margin: 14px 3px 14px 0; }"
            " QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 36px; }"
            " QScrollBar::handle:vertical:hover { background: %2; }"
            " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(theme::outline().name(), theme::grey().name()));
    m_table->viewport()->setCursor(Qt::PointingHandCursor);
    // Mouse and resize events reach the viewport, not the table, while focus and keys go to the
    // table; so the filter is installed on both.
    m_table->viewport()->installEventFilter(this);
    cl->addWidget(m_table, 1);
    // Beside the table, not in it: a table's children on the accessibility tree are its cells.
    m_empty = new QLabel(QStringLiteral("Нет данных о продажах"), m_table->parentWidget());
    m_empty->setObjectName(QStringLiteral("salesEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt;").arg(theme::grey().name()));
    pl->addWidget(card, 1);
    m_stack->addWidget(page);
    root->addWidget(m_stack, 1);

    SalesHistoryScreenState* s = m_state;
    connect(s, &SalesHistoryScreenState::changed, this, &SalesHistoryScreen::redraw);
    connect(s, &SalesHistoryScreenState::notice, ctx.notices, &NoticeHost::show);
    connect(s, &SalesHistoryScreenState::copyRequested, this,
            [](const QString& text) { QGuiApplication::clipboard()->setText(text); });
    connect(s, &SalesHistoryScreenState::receiptRequested, this,
            [this](const Json& r) { showReceiptDialog(m_ctx, r); });
    connect(s, &SalesHistoryScreenState::detailsRequested, this,
            [this](const QString& id) { m_ctx.navigator->push(new SaleDetailsScreen(m_ctx, id)); });
    // Enter on a row; a click is the delegate's, which knows the symbols in the row.
    connect(m_table, &QTableView::activated, s, [s](const QModelIndex& i) { s->openDetails(i.row()); });
    connect(m_delegate, &SalesDelegate::rowClicked, s,
            [s](const QModelIndex& i) { s->openDetails(i.row()); });
    connect(m_delegate, &SalesDelegate::copyClicked, s,
            [s](const QModelIndex& i) { s->copyNumber(i.row()); });
    connect(m_delegate, &SalesDelegate::printClicked, s,
            [s](const QModelIndex& i) { s->_printReceipt(i.data(SalesTableModel::SaleIdRole).toString()); });
    // From the keyboard: arrows move along the rows, Enter opens one, and these act on it.
    const auto onCurrent = [this](QKeySequence keys, auto act) {
        auto* shortcut = new QShortcut(keys, m_table);
        // The shortcut works only while the table itself has the focus. Without a current row it
        // does nothing.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, act] {
            if (const QModelIndex i = m_table->currentIndex(); i.isValid()) {
                act(i.row());
            }
        });
    };
    onCurrent(QKeySequence::Copy, [s](int row) { s->copyNumber(row); });
    onCurrent(QKeySequence(Qt::CTRL | Qt::Key_P), [s](int row) {
        s->_printReceipt(s->model()->index(row, 0).data(SalesTableModel::SaleIdRole).toString());
    });
    m_table->setToolTip(QStringLiteral("Enter — детали, Ctrl+C — номер чека, Ctrl+P — печать чека"));
    // The mark spans the whole row, so both the row left and the row entered are repainted. This
    // must follow setModel(), which gives the table a new selection model.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                repaintRow(before.row());
                repaintRow(now.row());
            });
    m_table->installEventFilter(this);
    // Hides the text as soon as rows arrive, without waiting for the next redraw().
    connect(s->model(), &QAbstractItemModel::rowsInserted, this, [this] { m_empty->hide(); });

    redraw();
    // Comes last because the coroutine runs up to its first wait inside this call and may emit
    // signals before it returns.
    m_state->_loadSales();
}

void SalesHistoryScreen::redraw() {
    const SalesHistoryScreenState& s = *m_state;
    m_stack->setCurrentIndex(s.loading() ? 0 : 1);
    m_progress->setVisible(s.streaming());
    // Shown only when loading and streaming are both over, so the text does not appear while rows
    // may still come.
    m_empty->setVisible(!s.loading() && !s.streaming() && s.model()->rowCount() == 0);
    placeColumns();
    // The first rows take the focus (the screen has nothing else to type in), so the arrows
    // work at once.
    if (s.model()->rowCount() > 0 && !m_rowsFocused) {
        // Done once, so later redraws neither take the focus back nor move the current row. A row
        // that is already current is kept.
        m_rowsFocused = true;
        if (!m_table->currentIndex().isValid()) {
            m_table->setCurrentIndex(s.model()->index(0, 0));
        }
        m_table->setFocus();
    }
}

void SalesHistoryScreen::placeColumns() {
    const int free = std::max(0, m_table->viewport()->width() - kPrintWidth);
    int share = 0;
    for (size_t i = 0; i < kShares.size(); ++i) {
        // Each width is the difference of two rounded edges, so no pixel is lost to rounding. With
        // free at 1003 the edges are 200, 401, 501, 601, 802 and 1003, giving widths of 200, 201,
        // 100, 100, 201 and 201, which add up to 1003 again.
        const int from = free * share / 10;
        share += kShares[i];
        m_table->setColumnWidth(int(i), free * share / 10 - from);
    }
    m_table->setColumnWidth(SalesTableModel::PrintColumn, kPrintWidth);
    const int headerH = m_table->horizontalHeader()->height();
    // The label is the table's sibling, so its place is given in the card's coordinates: below the
    // header and at least 80 px high. It is raised because it lies over the table.
    m_empty->setGeometry(m_table->x(), m_table->y() + headerH, m_table->width(),
                         std::max(80, m_table->height() - headerH));
    m_empty->raise();
}

void SalesHistoryScreen::repaintRow(int row) {
    // An invalid index has row -1, so callers may pass it on unchecked.
    if (row >= 0) {
        // rowViewportPosition() allows for scrolling, and the rectangle covers the full width,
        // since tint and mark span all columns.
        m_table->viewport()->update(QRect(0, m_table->rowViewportPosition(row), m_table->viewport()->width(),
                                          SalesDelegate::kRowHeight));
    }
}

void SalesHistoryScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back from a sale's details, the keys go on from the same row.
    if (m_rowsFocused) {
        m_table->setFocus();
    }
}

bool SalesHistoryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // paint() marks the current row only while the table has the focus, so gaining or losing
        // it changes how that row looks. The event itself still goes on to the table.
        repaintRow(m_table->currentIndex().row());
    }
    // Home and End go to the first and the last sale, not along the row's columns.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int rows = m_table->model()->rowCount();
        // With a modifier held, or in an empty list, the key is left to the table.
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && key->modifiers() == Qt::NoModifier &&
            rows > 0) {
            // The column is kept; without a current index it is -1, hence the lower bound.
            const int column = std::max(0, m_table->currentIndex().column());
            const QModelIndex to = m_table->model()->index(key->key() == Qt::Key_Home ? 0 : rows - 1, column);
            m_table->setCurrentIndex(to);
            m_table->scrollTo(to);
            // Stops the event here, or the table would also move along the row.
            return true;
        }
    }
    if (watched == m_table->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            // The viewport's width also changes when the scroll bar appears, not only with the
            // window.
            placeColumns();
            break;
        case QEvent::MouseMove: {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Below the last row indexAt() returns an invalid index, which clears the hover as
            // leaving the table does.
            hover(m_table->indexAt(pos), pos);
            break;
        }
        case QEvent::Leave:
            hover({}, {});
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Repaints only the row the pointer left and the one it is over, not the whole list.
void SalesHistoryScreen::hover(const QModelIndex& index, QPoint pos) {
    // Read before setHovered() replaces it, or the row just left would keep its tint.
    const int before = m_delegate->hoveredRow();
    m_delegate->setHovered(index, pos);
    repaintRow(before);
    repaintRow(index.isValid() ? index.row() : -1);
}

} // namespace orvel
