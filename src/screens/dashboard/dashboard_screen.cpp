/*
 * Builds the cashier's home screen, a side panel of navigation entries beside three cards of
 * today's figures, and keeps it in step with a state object. Data flows one way: the state emits
 * changed, and redraw copies the company name and figures from it into the title bar and labels.
 * Clicks go to the navigator, except logging out, which asks in a dialog first and then calls the
 * state. The constructor must build the widgets before it looks the labels up, and connect the
 * signals before it starts the load.
 */
#include "screens/dashboard/dashboard_screen.h"

#include "core/number_text.h"
#include "services/session_store.h"
#include "services/till_sender.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/screen_frame.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace orvel {

namespace {

// Makes one entry of the side panel, left to the caller to place and connect. The look is fixed
// when it is made: a selected entry gets a filled background and bold text, and its hover colour
// equals its background, so it does not react to the mouse. Nothing here changes the selection
// later.
QPushButton* sideEntry(const QString& text, icons::Kind icon, const QString& objectName, QWidget* parent,
                       const QColor& colour, bool selected = false) {
    auto* b = new QPushButton(icons::make(icon, colour), text, parent);
    b->setObjectName(objectName);
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    // The focus ring is the border alone (no second dotted frame inside it), and the border is
    // always there, so focus does not move the entry's text.
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 12px; border-radius: 10px;"
                                    " border: 2px solid transparent; outline: none;"
                                    " background: %1; color: %2; font-weight: %3; }"
                                    " QPushButton:hover { background: %4; }"
                                    " QPushButton:focus { border-color: %5; }")
                         .arg(selected ? theme::primaryContainer().name() : QStringLiteral("transparent"),
                              colour.name(), selected ? QStringLiteral("bold") : QStringLiteral("normal"),
                              selected ? theme::primaryContainer().name() : QStringLiteral("#E2E8F0"),
                              theme::primary().name()));
    return b;
}

} // namespace

DashboardScreen::DashboardScreen(const AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    // A child of the screen, so it is deleted with it; code that may run later has to hold it
    // through a QPointer.
    m_state = new DashboardScreenState(ctx.settings, ctx.store, this);
    const ScreenFrame frame = frameScreen(this, QString(), nullptr);
    m_titleBar = frame.bar;
    QVBoxLayout* root = frame.root;

    auto* split = new QHBoxLayout();
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    split->addWidget(buildSidePanel());

    auto* main = new QWidget(this);
    auto* ml = new QVBoxLayout(main);
    ml->setContentsMargins(32, 28, 32, 28);
    ml->setSpacing(20);
    auto* heading = new QLabel(QStringLiteral("Сводка за сегодня"), main);
    QFont hf = heading->font();
    hf.setPointSize(24);
    hf.setBold(true);
    heading->setFont(hf);
    ml->addWidget(heading);
    auto* cards = new QHBoxLayout();
    cards->setSpacing(20);
    // The three cards have the same stretch of 1, so spare width is shared evenly among them.
    cards->addWidget(
        _buildStatCard(QStringLiteral("Итого продаж"), QStringLiteral("statTotalSales"), theme::blue()), 1);
    cards->addWidget(
        _buildStatCard(QStringLiteral("Чеков пробито"), QStringLiteral("statReceiptCount"), theme::orange()),
        1);
    cards->addWidget(_buildStatCard(QStringLiteral("Наличные в кассе"), QStringLiteral("statCashInDrawer"),
                                    theme::green()),
                     1);
    ml->addLayout(cards);
    ml->addStretch(1);
    // The panel has a fixed width and stretch 0, so this part takes up the change when the window
    // is resized.
    split->addWidget(main, 1);
    root->addLayout(split, 1);

    // _buildStatCard returns the card, not its label, so the labels are found by object name. The
    // names here must match those passed above: for an unknown name findChild gives null, and
    // redraw uses the pointers without a test.
    m_totalSales = findChild<FitLabel*>(QStringLiteral("statTotalSales"));
    m_receiptCount = findChild<FitLabel*>(QStringLiteral("statReceiptCount"));
    m_cashInDrawer = findChild<FitLabel*>(QStringLiteral("statCashInDrawer"));
    FitLabel::fitTogether({m_totalSales, m_receiptCount, m_cashInDrawer});

    connect(m_state, &DashboardScreenState::changed, this, &DashboardScreen::redraw);
    // Queued, so the navigator replaces the route from the event loop, once the state's code that
    // emitted the signal has returned, and not in the middle of it.
    connect(m_state, &DashboardScreenState::replaceRoute, ctx.navigator, &Navigator::pushReplacementNamed,
            Qt::QueuedConnection);
    // Shows whatever the state holds before loading, so the labels are not blank until the first
    // changed signal.
    redraw();
    // Comes last: a changed signal emitted during this very call already finds the labels set and
    // redraw connected.
    m_state->_loadData();
}

QWidget* DashboardScreen::buildSidePanel() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidePanel"));
    // Its entries are the stops; it scrolls to show the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFixedWidth(250);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#sidePanel { background: %1; border-right: 1px solid %2; }")
            .arg(theme::panel().name(), theme::outline().name()));
    auto* inner = new QWidget(scroll);
    // The name limits the style sheet below to this widget; a bare rule would cascade to the
    // entries inside it.
    inner->setObjectName(QStringLiteral("sidePanelInner"));
    inner->setStyleSheet(
        QStringLiteral("QWidget#sidePanelInner { background: %1; }").arg(theme::panel().name()));
    auto* l = new QVBoxLayout(inner);
    l->setContentsMargins(12, 20, 12, 20);
    l->setSpacing(4);
    l->addWidget(makeLogo(60, QStringLiteral("КАССИР"), 24, inner));
    l->addSpacing(16);

    const QColor text = theme::text();
    l->addWidget(sideEntry(QStringLiteral("Главная"), icons::Kind::Dashboard, QStringLiteral("navHome"),
                           inner, theme::primary(), true));
    auto* pos =
        sideEntry(QStringLiteral("Касса (POS)"), icons::Kind::Pos, QStringLiteral("navPos"), inner, text);
    auto* ret = sideEntry(QStringLiteral("Возврат товара"), icons::Kind::Return, QStringLiteral("navReturn"),
                          inner, text);
    auto* sales = sideEntry(QStringLiteral("Список продаж"), icons::Kind::History, QStringLiteral("navSales"),
                            inner, text);
    l->addWidget(pos);
    l->addWidget(ret);
    l->addWidget(sales);
    // Stays null without a sender, and the same pointer decides below whether there is anything to
    // connect, so entry and connection cannot part.
    QPushButton* journal = nullptr;
    if (m_ctx.sender) {
        journal = sideEntry(QStringLiteral("Неотправленные продажи"), icons::Kind::Outbox,
                            QStringLiteral("navJournal"), inner, text);
        l->addWidget(journal);
    }
    auto* divider = new QFrame(inner);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(theme::outline().name()));
    l->addSpacing(8);
    l->addWidget(divider);
    l->addSpacing(8);
    auto* logout = sideEntry(QStringLiteral("Выйти"), icons::Kind::Exit, QStringLiteral("navLogout"), inner,
                             theme::red());
    l->addWidget(logout);
    l->addStretch(1);
    // The scroll area takes ownership here. The layout has to be set on the inner widget before
    // this call, or the contents would not be shown.
    scroll->setWidget(inner);
    // As wide as its widest entry needs: a panel narrower than that slides sideways, its
    // scroll bar hidden, whenever the focus moves down it.
    scroll->ensurePolished();
    // Polishing applies style sheets and fonts now rather than at first show, so the size hint
    // below already counts the entries' padding and bold type. An inner minimum of 280 with side
    // margins of 1 and 1 gives 282; one of 200 stays at 250.
    inner->ensurePolished();
    const QMargins frame = scroll->contentsMargins();
    scroll->setFixedWidth(std::max(250, inner->minimumSizeHint().width() + frame.left() + frame.right()));

    // The lambdas capture this pointer alone and have the navigator as their context: they touch
    // nothing of the screen, and the connections end if the navigator is destroyed.
    Navigator* nav = m_ctx.navigator;
    connect(pos, &QPushButton::clicked, nav, [nav] { nav->pushNamed(QStringLiteral("/pos")); });
    connect(ret, &QPushButton::clicked, nav, [nav] { nav->pushNamed(QStringLiteral("/return")); });
    connect(sales, &QPushButton::clicked, nav, [nav] { nav->pushNamed(QStringLiteral("/sales")); });
    connect(logout, &QPushButton::clicked, this, &DashboardScreen::_showLogoutConfirmDialog);
    if (journal) {
        connect(journal, &QPushButton::clicked, nav, [nav] { nav->pushNamed(QStringLiteral("/journal")); });
    }
    return scroll;
}

QWidget* DashboardScreen::_buildStatCard(const QString& label, const QString& objectName,
                                         const QColor& colour) {
    auto* card = makeCard(this);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(24, 20, 24, 20);
    l->setSpacing(8);
    auto* caption = new QLabel(label, card);
    QFont cf = caption->font();
    cf.setPointSize(16);
    caption->setFont(cf);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
    // A narrow window wraps the caption and sets a long figure in smaller type: neither is cut.
    caption->setWordWrap(true);
    auto* value = new FitLabel(32, 14, card);
    // The constructor finds the label again by this name, so it has to be unique within the
    // screen.
    value->setObjectName(objectName);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont vf = value->font();
    vf.setBold(true);
    value->setFont(vf);
    value->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    // Ties the figure to its caption for screen readers, which would otherwise meet a bare number.
    value->setAccessibleDescription(label);
    // Where one caption takes two lines, the others stay at the top and the figures on one line.
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->addWidget(caption);
    // Takes up the spare height between caption and figure, which holds the figure at the bottom
    // of the card.
    l->addStretch(1);
    l->addWidget(value);
    return card;
}

// Rewrites the title and the three figures from the state in full, so it can run at any time after
// the labels are found and any number of times. The two sums get a currency suffix; the receipt
// count is a plain number.
void DashboardScreen::redraw() {
    m_titleBar->setTitle(QStringLiteral("Дашборд Кассира - ") + m_state->companyName());
    m_totalSales->setFigure(m_state->figure("total_sales") + QStringLiteral(" сом"));
    m_receiptCount->setFigure(m_state->figure("receipt_count"));
    m_cashInDrawer->setFigure(m_state->figure("cash_in_drawer") + QStringLiteral(" сом"));
}

// Opens the logout question and returns at once; the answer arrives later through the buttons'
// connections. Cancel just closes the dialog, while confirm closes it, clears the notices and then
// logs out, in that order.
void DashboardScreen::_showLogoutConfirmDialog() {
    OverlayDialog* d = m_ctx.overlays->open(QStringLiteral("Подтверждение"), true);
    d->setObjectName(QStringLiteral("logoutDialog"));
    d->setCardWidth(420);
    auto* text = new QLabel(QStringLiteral("Вы действительно хотите выйти из системы?"), d->card());
    text->setWordWrap(true);
    d->body()->addWidget(text);
    // Without a sender the count is 0 and no warning is added. It is read once, as the dialog
    // opens, so the number shown does not follow sales sent while the question stands.
    if (const int waiting = m_ctx.sender ? m_ctx.sender->waitingCount() : 0; waiting > 0) {
        auto* warn =
            new QLabel(QStringLiteral("Ещё не отправлено на сервер: %1. Они останутся в журнале кассы "
                                      "и уйдут после следующего входа этого кассира.")
                           .arg(waiting),
                       d->card());
        warn->setObjectName(QStringLiteral("logoutWaiting"));
        warn->setWordWrap(true);
        warn->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::red().name()));
        d->body()->addWidget(warn);
    }
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), d->card());
    cancel->setObjectName(QStringLiteral("logoutCancel"));
    cancel->setFlat(true);
    auto* confirm = new QPushButton(QStringLiteral("Выйти"), d->card());
    confirm->setObjectName(QStringLiteral("logoutConfirm"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }"
                                          " QPushButton:hover { background: #B71C1C; }")
                               .arg(theme::red().name()));
    d->buttons()->addWidget(cancel);
    d->buttons()->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, d, &OverlayDialog::close);
    // The confirm handler runs later and does not capture the screen. These pointers turn null if
    // their objects are deleted in the meantime, hence the tests before use; the dialog itself can
    // be captured plainly, as it is the connection's context.
    QPointer<DashboardScreenState> state = m_state;
    QPointer<NoticeHost> notices = m_ctx.notices;
    connect(confirm, &QPushButton::clicked, d, [d, state, notices] {
        d->close();
        // A sale's notice must not greet the next cashier on the sign-in screen.
        if (notices) {
            notices->clear();
        }
        if (state) {
            state->_logout();
        }
    });
    // Starts on the harmless choice, so a stray press of Space closes the dialog instead of ending
    // the session.
    cancel->setFocus();
}

} // namespace orvel
