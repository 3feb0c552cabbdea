/*
 * Shows one sale on a page that goes from a spinner to either a failure text or the sale itself.
 * The constructor builds three stack pages, connects the state, draws once and starts the load;
 * each changed() then leads to redraw(), which picks the page from loading() and sale().
 * buildSale() lays out the whole sale once, and later redraws touch only the title and the page
 * shown. redraw() picks pages by the numbers 0, 1 and 2, which follow the order they are added in,
 * so the two must change together.
 */
#include "screens/sales/sale_details_screen.h"

#include "core/number_text.h"
#include "core/status_colour.h"
#include "ui/navigator.h"
#include "ui/notice_host.h"
#include "ui/screen_frame.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvel {

namespace {

// Size is in pixels and the colour goes into the palette, so each label carries its own look. The
// name, Latin-1 text, becomes the object name; null leaves that unset.
QLabel* text(const QString& t, int pixels, QWidget* parent, int weight = QFont::Normal,
             const QColor& colour = theme::text(), const char* name = nullptr) {
    auto* l = new QLabel(t, parent);
    QFont f = l->font();
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    // This lets a click give the label the focus, so keys meant for the page must also work from
    // its children.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (name) {
        l->setObjectName(QString::fromLatin1(name));
    }
    return l;
}

QString money(const Json& v) {
    // The suffix is added to whatever valueText() returns, with no check of the value.
    return valueText(v) + QStringLiteral(" с");
}

bool positive(const Json& v) {
    // The type is tested first because get<double>() throws on text or null; such values count as
    // not positive.
    return v.is_number() && v.get<double>() > 0;
}

QWidget* edgeLine(const QString& caption, const QString& value, const QColor& valueColour, const char* name,
                  QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(text(caption, 14, row, QFont::Normal, theme::grey()));
    // The stretch takes the spare width and pushes the value to the right edge.
    l->addStretch(1);
    auto* v = text(value, 14, row, QFont::Bold, valueColour, name);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(v);
    return row;
}

} // namespace

SaleDetailsScreen::SaleDetailsScreen(const AppContext& ctx, const QString& saleId, QWidget* parent)
    : QWidget(parent) {
    m_state = new SaleDetailsScreenState(ctx.settings, ctx.store, saleId, this);
    setObjectName(QStringLiteral("page"));
    // Without this attribute a QWidget subclass does not paint the background its stylesheet gives
    // it.
    setAttribute(Qt::WA_StyledBackground);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack);

    // While loading there is no title bar, so no way back until the answer is in.
    auto* loading = new QWidget(m_stack);
    auto* ll = new QVBoxLayout(loading);
    auto* spinner = new Spinner(loading, 36, theme::primary());
    spinner->setObjectName(QStringLiteral("detailsSpinner"));
    ll->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto* failed = new QWidget(m_stack);
    QVBoxLayout* fl = frameScreen(failed, QStringLiteral("Детали продажи"), ctx.navigator).root;
    auto* none = text(QStringLiteral("Не удалось загрузить данные"), 16, failed, QFont::Normal, theme::grey(),
                      "detailsFailed");
    none->setAlignment(Qt::AlignCenter);
    fl->addWidget(none, 1);
    m_stack->addWidget(failed);

    m_salePage = new QWidget(m_stack);
    // The title stays empty until redraw() knows the sale number, and the body joins this page's
    // layout there too.
    m_saleBar = frameScreen(m_salePage, QString(), ctx.navigator).bar;
    m_stack->addWidget(m_salePage);

    connect(m_state, &SaleDetailsScreenState::changed, this, &SaleDetailsScreen::redraw);
    connect(m_state, &SaleDetailsScreenState::notice, ctx.notices, &NoticeHost::show);
    // Escape leaves as the back arrow does, and only where there is one.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works while the page or any widget inside it has the focus, such as a label clicked to
    // select its text.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    // The page pops only itself: if another page is current, the key does nothing. The navigator
    // is held weakly, as it may be gone by then.
    connect(back, &QShortcut::activated, this, [this, nav = QPointer<Navigator>(ctx.navigator)] {
        if (nav && !m_state->loading() && nav->current() == this) {
            nav->pop();
        }
    });
    // Shows the spinner at once, since the state starts out as loading.
    redraw();
    // Started after the connections: the coroutine runs up to its first wait inside this call and
    // may already emit a notice or changed().
    m_state->_loadDetails();
    // It holds the keys (Escape, the scrolling ones) but is no Tab stop: it has no ring.
    setFocusPolicy(Qt::ClickFocus);
}

void SaleDetailsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keys come here (Escape goes back), not to the list left behind.
    const QWidget* focus = QApplication::focusWidget();
    // Focus already on a child of the page is left where it is.
    if (!focus || !isAncestorOf(focus)) {
        setFocus();
    }
}

void SaleDetailsScreen::redraw() {
    const SaleDetailsScreenState& s = *m_state;
    if (s.loading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // Covers a failed request and also an answer whose sale is null, for which no notice is sent.
    if (!s.sale()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    const Json& sale = *s.sale();
    m_saleBar->setTitle(QStringLiteral("Продажа ") + valueText(member(sale, "sale_number")));
    // Built on the first redraw that has a sale and kept from then on, so later changes to the
    // sale's items or totals would not show without rebuilding it.
    if (!m_saleBody) {
        m_saleBody = buildSale(sale, m_salePage);
        m_salePage->layout()->addWidget(m_saleBody);
    }
    m_stack->setCurrentIndex(2);
}

// Returns the scroll area with the finished body inside; redraw() puts it into the page. Sizes and
// order are fixed here, while all values come from the sale's Json.
QWidget* SaleDetailsScreen::buildSale(const Json& sale, QWidget* parent) {
    auto* scroll = transparentScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scrollWithKeys(this, scroll);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("detailsBody"));
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(24, 18, 24, 24);
    bl->setSpacing(16);

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    const QColor colour = theme::colourOf(statusColour(member(sale, "status")));
    auto* badge = text(badgeText(sale), 12, body, QFont::Bold, colour, "detailsBadge");
    QColor fill = colour;
    // The badge is the status colour at a tenth of its strength behind text in the full colour.
    // HexArgb below keeps that alpha; the default name() would drop it and paint the fill solid.
    fill.setAlphaF(0.1);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 4px 12px; }")
                             .arg(fill.name(QColor::HexArgb)));
    top->addWidget(badge);
    top->addWidget(text(QStringLiteral("Оформлено ") + dateText(member(sale, "created_at")), 14, body,
                        QFont::Normal, theme::grey(), "detailsCreated"));
    top->addStretch(1);
    bl->addLayout(top);

    auto* panels = new QHBoxLayout();
    panels->setSpacing(20);

    auto* items = new QWidget(body);
    items->setObjectName(QStringLiteral("card"));
    items->setAttribute(Qt::WA_StyledBackground);
    auto* il = new QVBoxLayout(items);
    il->setContentsMargins(0, 16, 0, 8);
    il->setSpacing(10);
    auto* heading = text(QStringLiteral("Позиции заказа"), 18, items, QFont::Bold);
    heading->setContentsMargins(20, 0, 20, 0);
    il->addWidget(heading);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    // No spacing between cells, so the tinted headings join into one strip; the padding comes from
    // each cell's own margins.
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // The order must match the column numbers used for the items below. The literals are UTF-8,
    // hence fromUtf8().
    const std::array<const char*, 5> headings{"НАИМЕНОВАНИЕ", "КОЛ-ВО", "ЦЕНА", "СКИДКА", "ИТОГО"};
    const auto cell = [](QWidget* w, bool band) {
        w->setContentsMargins(20, 10, 20, 10);
        if (band) {
            // The palette's Window colour is painted only when the widget fills its own
            // background.
            w->setAutoFillBackground(true);
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, QColor(0xF5, 0xF7, 0xFA));
            w->setPalette(pal);
        }
        return w;
    };
    for (int c = 0; c < 5; ++c) {
        grid->addWidget(
            cell(text(QString::fromUtf8(headings[size_t(c)]), 12, items, QFont::Bold, theme::grey()), true),
            0, c);
    }
    // The name takes three parts and the other four columns one each, so 700 px split by these
    // shares gives 300 and four times 100.
    grid->setColumnStretch(0, 3);
    for (int c = 1; c < 5; ++c) {
        grid->setColumnStretch(c, 1);
    }
    // Row 0 holds the headings. If "items" is not a list, they stand alone.
    int r = 1;
    if (const Json& list = member(sale, "items"); list.is_array()) {
        for (const Json& item : list) {
            auto* nameCell = new QWidget(items);
            auto* nl = new QVBoxLayout(nameCell);
            nl->setContentsMargins(0, 0, 0, 0);
            nl->setSpacing(2);
            nl->addWidget(text(valueText(member(item, "name")), 14, nameCell, QFont::Bold, theme::text(),
                               "detailsItemName"));
            const Json& variant = member(item, "variant");
            // The type is tested before get<std::string>(), which throws on anything but text.
            // Without a variant the cell keeps a single line.
            if (variant.is_string() && !variant.get<std::string>().empty()) {
                nl->addWidget(text(valueText(variant), 12, nameCell, QFont::Normal, theme::grey(),
                                   "detailsItemVariant"));
            }
            grid->addWidget(cell(nameCell, false), r, 0);
            grid->addWidget(
                cell(text(valueText(member(item, "quantity")), 14, items, QFont::DemiBold), false), r, 1);
            grid->addWidget(cell(text(money(member(item, "price")), 14, items), false), r, 2);
            // Shown in each row, a discount of 0 included.
            grid->addWidget(cell(text(valueText(member(item, "discount_percent")) + QStringLiteral("%"), 14,
                                      items, QFont::Normal, theme::red(), "detailsItemDiscount"),
                                 false),
                            r, 3);
            grid->addWidget(cell(text(money(member(item, "total_price")), 14, items, QFont::Bold), false), r,
                            4);
            ++r;
        }
    }
    il->addLayout(grid);
    il->addStretch(1);
    // The items get three quarters of the width and the summary one. Aligned to the top, each
    // panel keeps its own height instead of stretching to match the other.
    panels->addWidget(items, 3, Qt::AlignTop);

    auto* summary = new QWidget(body);
    summary->setObjectName(QStringLiteral("summaryPanel"));
    summary->setAttribute(Qt::WA_StyledBackground);
    // The rule names the panel's object, so the border and background do not spread to the labels
    // inside it.
    summary->setStyleSheet(QStringLiteral("QWidget#summaryPanel { background: %1; border: 1px solid #E3E8EF;"
                                          " border-radius: 12px; }")
                               .arg(theme::panel().name()));
    auto* sl = new QVBoxLayout(summary);
    sl->setContentsMargins(20, 18, 20, 18);
    sl->setSpacing(8);
    sl->addWidget(text(QStringLiteral("ИТОГО"), 14, summary, QFont::Bold, theme::grey()));
    sl->addWidget(
        text(money(member(sale, "total_amount")), 28, summary, QFont::Bold, theme::text(), "detailsTotal"));
    sl->addWidget(edgeLine(QStringLiteral("Оплачено:"), money(member(sale, "paid_amount")), theme::text(),
                           "detailsPaid", summary));
    // A sale with nothing left to pay has no such row at all.
    if (positive(member(sale, "remaining_amount"))) {
        sl->addWidget(edgeLine(QStringLiteral("Остаток:"), money(member(sale, "remaining_amount")),
                               theme::red(), "detailsRemaining", summary));
    }
    sl->addSpacing(10);
    sl->addWidget(text(QStringLiteral("КЛИЕНТ"), 12, summary, QFont::Bold, theme::grey()));
    sl->addWidget(text(shownText(member(sale, "client_name")), 14, summary, QFont::Bold, theme::text(),
                       "detailsClient"));
    sl->addWidget(text(shownText(member(sale, "client_phone")), 14, summary, QFont::Normal, theme::text(),
                       "detailsPhone"));
    sl->addSpacing(10);
    sl->addWidget(text(QStringLiteral("МЕНЕДЖЕР"), 12, summary, QFont::Bold, theme::grey()));
    sl->addWidget(text(shownText(member(sale, "owner_name")), 14, summary, QFont::Normal, theme::text(),
                       "detailsOwner"));
    panels->addWidget(summary, 1, Qt::AlignTop);
    bl->addLayout(panels);
    // Takes the spare height, so a short sale stays at the top of the page.
    bl->addStretch(1);
    // Set once the body has its layout and contents; the scroll area then owns it.
    scroll->setWidget(body);
    return scroll;
}

} // namespace orvel
