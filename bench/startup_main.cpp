// Process start to the first painted frame: the cashier's sign-in screen, or a
// bare Qt Widgets window started the same way. Prints nothing; the script times it.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#ifndef ORVEL_BARE
#include "app/cashier.h"
#include "services/session_store.h"
#endif

namespace {

class FirstFrame final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    FirstFrame probe;
#ifdef ORVEL_BARE
    QWidget window;
    window.resize(1280, 720);
    auto* label = new QLabel(QStringLiteral("Orvel Кассир"), &window);
    label->move(40, 40);
    window.installEventFilter(&probe);
    window.show();
#else
    orvel::configureApplication(app);
    QTemporaryDir dir;
    orvel::SessionStoreOptions o;
    o.useKeychain = false;
    o.fallbackDir = dir.path();
    o.settingsFile = dir.filePath(QStringLiteral("s.ini"));
    orvel::Cashier cashier(orvel::ApiSettings::fromBuild(), std::make_shared<orvel::SessionStore>(o));
    cashier.window().installEventFilter(&probe);
#endif
    return app.exec();
}
