/*
 * Declares the state behind the login page, which takes the typed text and reports by signals.
 */
#pragma once

#include "core/json.h"
#include "services/api_service.h"

#include <QObject>

#include <memory>
#include <optional>

namespace orvel {

class SessionStore;

class LoginScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginScreenState)
public:
    LoginScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store, QObject* parent = nullptr);

    // The screen keeps both up to date; _login() passes them on as they stand, even when empty.
    QString username;
    QString password;
    bool busy() const { return m_busy; }

    // The start check: a stored token goes straight to the dashboard.
    QCoro::Task<> _checkLogin();
    QCoro::Task<> _login();

signals:
    void changed();
    void notice(const QString& text);
    void replaceRoute(const QString& route);

private:
    std::shared_ptr<SessionStore> m_store;
    ApiService m_api;
    // Set while _login() runs, and cleared after its outcome is signalled.
    bool m_busy = false;
};

} // namespace orvel
