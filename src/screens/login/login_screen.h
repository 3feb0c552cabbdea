/*
 * Declares the login page, which owns the fields and the button and leaves the login itself to
 * LoginScreenState.
 */
#pragma once

#include "screens/login/login_screen_state.h"
#include "ui/app_context.h"

#include <QObject>
#include <QWidget>

class QLineEdit;

namespace orvel {

class BusyButton;

class LoginScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginScreen)
public:
    explicit LoginScreen(const AppContext& ctx, QWidget* parent = nullptr);
    LoginScreenState* state() const { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    // A child of the screen, so Qt deletes it along with the page.
    LoginScreenState* m_state;
    QLineEdit* m_user;
    QLineEdit* m_password;
    BusyButton* m_button;
};

} // namespace orvel
