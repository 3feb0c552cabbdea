// Process start to the first painted frame: the cashier's sign-in screen, or a
// bare Qt Widgets window started the same way. The script times it; asked, it prints the
// memory it holds then.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#ifndef ORVEL_BARE
#include "app/cashier.h"
#include "services/session_store.h"
#endif

namespace {

// Removed before the exit below, which runs no destructor.
QTemporaryDir* g_scratch = nullptr;

// The memory resident once the first frame is out, in kB, as the kernel counts it.
void printResident() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                std::printf("%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
                std::fflush(stdout);
            }
        }
    }
}

class FirstFrame final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Once this frame is flushed, and with no tear-down: what follows the first frame
            // (the till journal opening off the user-interface thread, closing) is no start-up.
            QTimer::singleShot(0, qApp, [] {
                if (qEnvironmentVariableIsSet("ORVEL_BENCH_MEMORY")) {
                    printResident();
                }
                if (g_scratch) {
                    g_scratch->remove();
                }
                std::_Exit(0);
            });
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
    g_scratch = &dir;
    orvel::SessionStoreOptions o;
    o.useKeychain = false;
    o.fallbackDir = dir.path();
    o.settingsFile = dir.filePath(QStringLiteral("s.ini"));
    // The data folder of a till that has sold for a while, with its journal in it.
    if (const QString data = qEnvironmentVariable("ORVEL_BENCH_DATA_DIR"); !data.isEmpty()) {
        o.fallbackDir = data;
    }
    orvel::Cashier cashier(orvel::ApiSettings::fromBuild(), std::make_shared<orvel::SessionStore>(o));
    cashier.window().installEventFilter(&probe);
#endif
    return app.exec();
}
