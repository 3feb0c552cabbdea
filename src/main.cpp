#include "app/main_window.h"
#include "app/my_app.h"
#include "app/window_manager.h"
#include "services/session_store.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orvel"));
    QApplication::setApplicationName(QStringLiteral("Orvel Cashier"));
    QApplication::setApplicationDisplayName(orvel::MyApp::kTitle);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    orvel::theme::apply(app);

    orvel::MainWindow window;
    orvel::WindowManager wm;
    // Qt's window operations complete at once, so initialise is done when this returns.
    auto init = wm.initialise(&window);
    auto sequence = orvel::configureMainWindow(wm, {QSize(1280, 720), QSize(1024, 600), orvel::MyApp::kTitle});

    orvel::MyApp myApp(&window, orvel::ApiSettings::fromBuild(),
                       std::make_shared<orvel::SessionStore>(orvel::SessionStoreOptions::forApp()));
    myApp.start();
    return app.exec();
}
