#include "app/cashier.h"

#include "ui/resources.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

namespace orvel {

void configureApplication(QApplication& app) {
    QApplication::setOrganizationName(QStringLiteral("Orvel"));
    QApplication::setApplicationName(QStringLiteral("Orvel Cashier"));
    QApplication::setApplicationDisplayName(MyApp::kTitle);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    preloadLogo();
    theme::apply(app);
}

Cashier::Cashier(ApiSettings settings, std::shared_ptr<SessionStore> store)
    // Qt's window operations complete at once, so initialise is done before the sequence starts.
    : m_initialised(m_wm.initialise(&m_window)),
      m_readyToShow(configureMainWindow(m_wm, {QSize(1280, 720), QSize(1024, 600), MyApp::kTitle})),
      m_app(&m_window, std::move(settings), std::move(store)) {
    m_app.start();
    // Qt's TLS set-up runs while the cashier signs in, after the first frame.
    QTimer::singleShot(300, [] { ApiSettings::preloadTrust(); });
}

} // namespace orvel
