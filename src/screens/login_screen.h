/*
 * Declares the login state and the login widget together. The state holds the typed name and
 * password and a busy flag and reports through signals; the widget keeps the fields, the button
 * and a pointer to the state.
 */
#pragma once

#include "services/api_service.h"
#include "ui/app_context.h"

#include <QObject>
#include <QWidget>

class QLineEdit;

namespace orvel {

class BusyButton;

class LoginScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginScreenState)
public:
    LoginScreenState(const AppContext& ctx, QObject* parent = nullptr);

    // Plain members: writing to them emits no signal.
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
    // Shared ownership keeps the store alive as long as this object.
    std::shared_ptr<SessionStore> m_store;
    ApiService m_api;
    bool m_busy = false;
};

class LoginScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginScreen)
public:
    explicit LoginScreen(const AppContext& ctx, QWidget* parent = nullptr);
    LoginScreenState* state() const { return m_state; }

private:
    void redraw();

    LoginScreenState* m_state;
    QLineEdit* m_user;
    QLineEdit* m_password;
    BusyButton* m_button;
};

} // namespace orvel
