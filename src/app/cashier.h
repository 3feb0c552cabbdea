#pragma once

#include "app/main_window.h"
#include "app/my_app.h"
#include "app/window_manager.h"

#include <QCoroTask>

#include <memory>

class QApplication;

namespace orvel {

// Names, locale and theme of the application object.
void configureApplication(QApplication& app);

// The start-up sequence: the window's ready-to-show sequence is started, then
// MyApp at once. Shared by the program and the start-up benchmark.
class Cashier final {
    Q_DISABLE_COPY_MOVE(Cashier)
public:
    Cashier(ApiSettings settings, std::shared_ptr<SessionStore> store);
    MainWindow& window() { return m_window; }

private:
    MainWindow m_window;
    WindowManager m_wm;
    QCoro::Task<> m_initialised;
    QCoro::Task<> m_readyToShow;
    MyApp m_app;
};

} // namespace orvel
