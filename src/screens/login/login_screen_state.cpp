/*
 * Runs the two ways into the dashboard, a stored token and a typed login. Each coroutine checks
 * after its wait that the object still exists before it touches a member or emits a signal.
 */
#include "screens/login/login_screen_state.h"

#include "services/session_store.h"

#include <QPointer>

namespace orvel {

LoginScreenState::LoginScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store, QObject* parent)
    : QObject(parent), m_store(store), m_api(std::move(settings), std::move(store)) {}

QCoro::Task<> LoginScreenState::_checkLogin() {
    QPointer<LoginScreenState> guard = this;
    auto store = m_store;
    const auto token = co_await store->readToken();
    if (!guard) {
        co_return;
    }
    if (token) {
        emit replaceRoute(QStringLiteral("/dashboard"));
    }
}

QCoro::Task<> LoginScreenState::_login() {
    // A second press during a running login ends here.
    if (m_busy) {
        co_return;
    }
    QPointer<LoginScreenState> guard = this;
    m_busy = true;
    emit changed();
    bool ok = false;
    QString failure;
    try {
        co_await m_api.login(username, password);
        ok = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard) {
        co_return;
    }
    if (ok) {
        emit replaceRoute(QStringLiteral("/dashboard"));
    } else {
        emit notice(failure);
    }
    // Checked again, because a slot connected to either signal above may have deleted this object.
    if (!guard) {
        co_return;
    }
    m_busy = false;
    emit changed();
}

} // namespace orvel
