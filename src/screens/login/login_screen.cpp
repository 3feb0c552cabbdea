/*
 * Builds the login card and wires it to LoginScreenState. Typing copies each field into the state,
 * the button starts _login(), and the state answers by signals that update the button, show a
 * notice or change the route. The constructor ends by looking for a stored token, which can lead
 * straight on to the dashboard.
 */
#include "screens/login/login_screen.h"

#include "services/session_store.h"
#include "ui/navigator.h"
#include "ui/notice_host.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace orvel {

LoginScreen::LoginScreen(const AppContext& ctx, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page"));
    // A QWidget subclass needs this to paint a background set by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    m_state = new LoginScreenState(ctx.settings, ctx.store, this);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = makeCard(this);
    // The side margins come out of the fixed width: of 464 pixels, 400 are left for the fields.
    column->setFixedWidth(400 + 2 * 32);
    auto* l = new QVBoxLayout(column);
    l->setContentsMargins(32, 32, 32, 32);
    l->setSpacing(16);
    l->addWidget(makeLogo(80, QStringLiteral("Orvel Кассир"), 32, column));
    auto* caption = new QLabel(QStringLiteral("Вход в кассу"), column);
    caption->setAlignment(Qt::AlignCenter);
    caption->setObjectName(QStringLiteral("loginCaption"));
    l->addWidget(caption);

    auto* userField = new OutlinedField(QStringLiteral("Email"), column);
    m_user = userField->edit();
    m_user->setObjectName(QStringLiteral("usernameField"));
    markTypingTarget(m_user);
    auto* passwordField = new OutlinedField(QStringLiteral("Пароль"), column);
    m_password = passwordField->edit();
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    l->addWidget(userField);
    l->addWidget(passwordField);

    m_button = new BusyButton(QStringLiteral("Войти"), column);
    m_button->setObjectName(QStringLiteral("loginButton"));
    m_button->setFixedHeight(50);
    m_button->setAutoDefault(false);
    l->addSpacing(8);
    l->addWidget(m_button);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // textChanged also fires for text set by code, so the state follows the field however it is
    // filled.
    connect(m_user, &QLineEdit::textChanged, m_state, [this](const QString& t) { m_state->username = t; });
    connect(m_password, &QLineEdit::textChanged, m_state,
            [this](const QString& t) { m_state->password = t; });
    // The returned task is dropped; the coroutine carries on without it.
    connect(m_button, &QPushButton::clicked, m_state, [this] { m_state->_login(); });
    connect(m_state, &LoginScreenState::changed, this, &LoginScreen::redraw);
    connect(m_state, &LoginScreenState::notice, ctx.notices, &NoticeHost::show);
    // Queued, so that the page is replaced from the event loop and not in the middle of the
    // coroutine that emitted the signal.
    connect(m_state, &LoginScreenState::replaceRoute, ctx.navigator, &Navigator::pushReplacementNamed,
            Qt::QueuedConnection);

    // Neither field has the focus at first: the screen holds it (see showEvent). It is no Tab
    // stop, though, since it has no ring to show it.
    setFocusPolicy(Qt::ClickFocus);
    // Started after the connections, or a quick answer could emit replaceRoute with nobody
    // listening.
    m_state->_checkLogin();
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Taken once in the window: a window that becomes active with no focus of its own gives
    // it to its first field.
    if (!isAncestorOf(QApplication::focusWidget())) {
        // Also reached when nothing has the focus, as isAncestorOf() is false for null. A field
        // that already has it keeps it.
        setFocus();
    }
}

// The fields aren't written back, so a failed login leaves the typed text in place.
void LoginScreen::redraw() {
    m_button->setBusy(m_state->busy());
}

} // namespace orvel
