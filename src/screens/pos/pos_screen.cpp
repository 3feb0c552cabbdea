#include "screens/pos/pos_screen.h"

#include "core/number_text.h"
#include "screens/pos/cart_list.h"
#include "screens/pos/payment_pane.h"
#include "screens/pos/product_picker.h"
#include "screens/pos/scan_catcher.h"
#include "screens/receipt/receipt_dialog.h"
#include "ui/icons.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/screen_frame.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace orvel {

namespace {

// The desk's keys as the F1 dialog lists them; the help line under the cart says the same
// in short.
QList<QPair<QString, QString>> deskKeys() {
    return {{QStringLiteral("F2"), QStringLiteral("поиск товара")},
            {QStringLiteral("F9"), QStringLiteral("получено от клиента")},
            {QStringLiteral("F12"), QStringLiteral("оплатить")},
            {QStringLiteral("Delete"), QStringLiteral("удалить выбранную строку")},
            {QStringLiteral("+ / −"), QStringLiteral("количество выбранной строки")},
            {QStringLiteral("Esc"), QStringLiteral("закрыть окно")},
            {QStringLiteral("F1"), QStringLiteral("эта справка")}};
}

} // namespace

PosScreen::PosScreen(const AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    m_state = new PosScreenState(ctx.settings, ctx.store, this);
    QVBoxLayout* root = frameScreen(this, QStringLiteral("Касса (POS) - Онлайн режим"), ctx.navigator).root;
    auto* split = new QHBoxLayout();
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    split->addWidget(buildCartPane(), 3);
    m_payment = new PaymentPane(m_state, this);
    split->addWidget(m_payment, 2);
    root->addLayout(split, 1);

    connect(m_state, &PosScreenState::changed, this, &PosScreen::redraw);
    connect(m_state, &PosScreenState::notice, ctx.notices, &NoticeHost::show);
    connect(m_state, &PosScreenState::noticeWithdrawn, ctx.notices, &NoticeHost::withdraw);
    connect(m_state, &PosScreenState::productSelectionRequested, this, &PosScreen::openProductSelection);
    // The next scan must land in the search field whichever way the receipt is closed.
    connect(m_state, &PosScreenState::receiptRequested, this, [this](const Json& r) {
        OverlayDialog* receipt = showReceiptDialog(m_ctx, r);
        receipt->setFocusOnClose(m_search);
        m_scanCatcher->watchDialog(receipt);
    });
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
    auto* receivedKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    receivedKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(receivedKey, &QShortcut::activated, this, [this] {
        // Only while paying in cash: otherwise the field is not shown.
        if (QLineEdit* received = m_payment->receivedField(); received->isVisible()) {
            received->setFocus(Qt::ShortcutFocusReason);
            received->selectAll();
        }
    });
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(helpKey, &QShortcut::activated, this, &PosScreen::openKeysHelp);
    auto* payKey = new QShortcut(QKeySequence(Qt::Key_F12), this);
    payKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(payKey, &QShortcut::activated, m_state, [this] {
        if (!m_state->busy()) {
            m_state->_checkoutWithValidation();
        }
    });
    m_search->setToolTip(QStringLiteral("F2"));
    m_payment->payButton()->setToolTip(QStringLiteral("F12"));
    m_payment->receivedField()->setToolTip(QStringLiteral("F9"));
    // Whatever field a scan lands in, it is searched as a scan.
    m_scanCatcher = new ScanCatcher(this, m_search, [this](const QString& code) { searchScanned(code); });
    // A line removed from the keyboard leaves the focus where the next scan goes.
    connect(m_cartList, &CartList::lineRemovedByKey, m_search, [this] { m_search->setFocus(); });
    // A name or code typed with a line selected goes where names and codes are typed.
    connect(m_cartList, &CartList::typedOnLine, m_search, [this](int key, const QString& text) {
        m_search->setFocus();
        QKeyEvent moved(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(m_search, &moved);
    });

    redraw();
    connect(m_state, &PosScreenState::doubtRaised, this, &PosScreen::openDoubtChoice);
    m_state->useCache(ctx.cache);
    m_state->useJournal(ctx.journal, ctx.sender);
    m_state->_loadMetadata();
}

void PosScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened, or back in view: the next scan goes to the search field, unless the cashier
    // is in another field of the desk.
    const QWidget* focus = QApplication::focusWidget();
    if (!m_focusedOnce || !focus || !isAncestorOf(focus)) {
        m_focusedOnce = true;
        m_search->setFocus();
    }
}

void PosScreen::openKeysHelp() {
    OverlayDialog* d = m_ctx.overlays->open(QStringLiteral("Клавиши кассы"), true);
    d->setObjectName(QStringLiteral("keysHelp"));
    d->setFocusOnClose(m_search);
    m_scanCatcher->watchDialog(d);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    int row = 0;
    for (const auto& [key, what] : deskKeys()) {
        auto* k = new QLabel(key, d->card());
        k->setFont(sized(k->font(), 11, true));
        auto* w = new QLabel(what, d->card());
        w->setFont(sized(w->font(), 11, false));
        k->setBuddy(w);
        grid->addWidget(k, row, 0);
        grid->addWidget(w, row, 1);
        ++row;
    }
    auto* tab = new QLabel(QStringLiteral("Tab переходит между полями, стрелки и Enter — в списке товаров."),
                           d->card());
    tab->setWordWrap(true);
    tab->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
    d->body()->addLayout(grid);
    d->body()->addWidget(tab);
    auto* close = new QPushButton(QStringLiteral("ЗАКРЫТЬ"), d->card());
    close->setObjectName(QStringLiteral("keysHelpClose"));
    d->buttons()->addWidget(close);
    connect(close, &QPushButton::clicked, d, &OverlayDialog::close);
    d->setCardWidth(440);
    close->setFocus();
}

void PosScreen::openDoubtChoice() {
    if (m_doubtDialog || !m_state->inDoubt()) {
        return;
    }
    // A sale that surely never reached the server is not called one that may be booked.
    const bool notSent = m_state->doubtNotSent();
    OverlayDialog* d = m_ctx.overlays->open(
        notSent ? QStringLiteral("Сервер недоступен") : QStringLiteral("Ответ сервера не получен"), false);
    m_doubtDialog = d;
    d->setObjectName(QStringLiteral("doubtDialog"));
    d->setFocusOnClose(m_search);
    auto* text = new QLabel(
        (notSent ? QStringLiteral("Продажа на %1 сом не дошла до сервера и не проведена.")
                 : QStringLiteral(
                       "Продажа на %1 сом отправлена, но ответа нет: её могли провести, а могли и нет."))
            .arg(fixedDecimals(m_state->doubtTotal(), 2)),
        d->card());
    text->setObjectName(QStringLiteral("doubtText"));
    text->setWordWrap(true);
    text->setFont(sized(text->font(), 12, true));
    auto* reason = new QLabel(m_state->doubtText(), d->card());
    reason->setObjectName(QStringLiteral("doubtReason"));
    reason->setWordWrap(true);
    reason->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
    auto* help = new QLabel(
        QStringLiteral("«Отправить снова» повторит ту же продажу: сервер проведёт её не больше одного раза. "
                       "«Отложить» сохранит её в журнале кассы и освободит кассу: она уйдёт на сервер, "
                       "как только он ответит."),
        d->card());
    help->setWordWrap(true);
    d->body()->addWidget(text);
    d->body()->addWidget(reason);
    d->body()->addWidget(help);
    auto* aside = new QPushButton(QStringLiteral("ОТЛОЖИТЬ"), d->card());
    aside->setObjectName(QStringLiteral("doubtAside"));
    aside->setFlat(true);
    auto* resend = new QPushButton(QStringLiteral("ОТПРАВИТЬ СНОВА"), d->card());
    resend->setObjectName(QStringLiteral("doubtResend"));
    resend->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }"
                                         " QPushButton:hover { background: %2; }")
                              .arg(theme::green().name(), theme::green().darker(115).name()));
    d->buttons()->addWidget(aside);
    QPushButton* offline = nullptr;
    if (m_state->sellsOffline()) {
        offline = new QPushButton(QStringLiteral("ПРОВЕСТИ БЕЗ СВЯЗИ"), d->card());
        offline->setObjectName(QStringLiteral("doubtOffline"));
        offline->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }"
                                              " QPushButton:hover { background: %2; }")
                                   .arg(theme::orange().name(), theme::orange().darker(115).name()));
        d->buttons()->addWidget(offline);
        connect(offline, &QPushButton::clicked, d, [this, d] {
            d->close();
            m_state->sellOffline();
        });
        help->setText(help->text() +
                      QStringLiteral(" «Провести без связи» отложит её так же и сразу выдаст чек, "
                                     "ещё не подтверждённый сервером."));
    }
    d->buttons()->addWidget(resend);
    connect(aside, &QPushButton::clicked, d, [this, d] {
        d->close();
        m_state->putInDoubtAside();
    });
    connect(resend, &QPushButton::clicked, d, [this, d] {
        d->close();
        m_state->resendInDoubt();
    });
    d->setCardWidth(520);
    resend->setFocus();
}

void PosScreen::searchScanned(const QString& code) {
    // As from the search field: the text it would hold, then its Enter. The field the scan
    // came into keeps what it had.
    m_state->searchEdited(code);
    m_search->setText(code);
    m_state->searchSubmitted();
}

QWidget* PosScreen::buildCartPane() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("cartPane"));
    auto* l = new QVBoxLayout(pane);
    l->setContentsMargins(20, 18, 20, 18);
    l->setSpacing(12);

    const QString label = QStringLiteral("Поиск товара (штрихкод, название)");
    m_search = new FramedLineEdit(8, pane);
    m_search->setObjectName(QStringLiteral("searchField"));
    markTypingTarget(m_search, TextOnButtons::Taken);
    m_search->setPlaceholderText(label);
    m_search->setAccessibleName(label);
    m_search->setFont(sized(m_search->font(), 11, false));
    QAction* find =
        m_search->addAction(icons::make(icons::Kind::Search, theme::grey()), QLineEdit::LeadingPosition);
    find->setText(QStringLiteral("Поиск"));
    QAction* clear =
        m_search->addAction(icons::make(icons::Kind::Clear, theme::grey()), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("searchClear"));
    // Its text names the button for screen readers, not only its tooltip.
    clear->setText(QStringLiteral("Очистить"));
    clear->setToolTip(QStringLiteral("Очистить"));
    l->addWidget(m_search);

    PosScreenState* s = m_state;
    followEdits(
        m_search, s, [s] { return s->searchText(); }, [s](const QString& t) { s->searchEdited(t); });
    connect(m_search, &QLineEdit::returnPressed, s, [this, s] {
        // A scanner's Enter can come after the answer to its last digit has
        // already added the product and emptied the field; giving up the
        // focus then would send the next scan nowhere.
        if (m_search->text().trimmed().isEmpty()) {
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
    m_cartScroll = transparentScrollArea(body);
    m_cartScroll->setWidgetResizable(true);
    m_cartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cartScroll->setFocusPolicy(Qt::NoFocus); // a click on a row's button must not end a quantity edit
    m_cartList = new CartList(m_state, m_cartScroll);
    m_cartList->setTabAnchor(m_search);
    m_cartScroll->setWidget(m_cartList);
    bl->addWidget(m_cartScroll);
    l->addWidget(body, 1);

    // The same keys as the F1 dialog, in a line short enough for a small screen; where it must
    // wrap, it wraps between keys, never inside one.
    QStringList keys{QStringLiteral("F1 клавиши"),
                     QStringLiteral("F2 поиск"),
                     QStringLiteral("F9 получено"),
                     QStringLiteral("F12 оплатить"),
                     QStringLiteral("Delete, + и − выбранная строка"),
                     QStringLiteral("Esc закрыть окно")};
    for (QString& k : keys) {
        k.replace(QLatin1Char(' '), QChar::Nbsp);
    }
    auto* help = new QLabel(keys.join(QStringLiteral("  ·  ")), pane);
    help->setObjectName(QStringLiteral("keysLine"));
    help->setFont(sized(help->font(), 8.5, false));
    help->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
    help->setContentsMargins(2, 8, 2, 0);
    help->setWordWrap(true);
    l->addWidget(help);
    return pane;
}

void PosScreen::redraw() {
    // Settled by itself (the server answered a later try): the choice is moot.
    if (m_doubtDialog && !m_state->inDoubt()) {
        m_doubtDialog->close();
    }
    const QWidget* focus = QApplication::focusWidget();
    const bool focusInCart = focus && m_cartList->isAncestorOf(focus);
    m_payment->redraw();
    const int before = m_cartList->rowCount();
    m_cartList->sync();
    // The line the cashier was in is gone (its row now shows another line, or none): the
    // focus goes where the next scan goes.
    if (focusInCart && m_cartList->rowCount() < before) {
        m_search->setFocus();
    }
    if (m_cartList->rowCount() > before) {
        QPointer<QScrollArea> scroll = m_cartScroll;
        QTimer::singleShot(0, m_cartScroll, [scroll] {
            if (scroll) {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
        });
    }
}

void PosScreen::openProductSelection(const Json& products) {
    auto* picker = new ProductPicker(m_ctx.overlays, products);
    picker->dialog()->setFocusOnClose(m_search);
    // A scan while the list is up is the cashier's answer: that product, not the one lit in
    // the list, which the scan's Enter would otherwise choose.
    m_scanCatcher->watchDialog(picker->dialog());
    connect(picker, &ProductPicker::chosen, m_state, &PosScreenState::productChosen);
}

} // namespace orvel
