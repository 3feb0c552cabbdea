// Sales history figures against the demo back office holding N sales:
//   bench_history URL CA USER PASSWORD
// prints, in one run: a bare fetch + full parse of the list (the client's ordinary path into a
// JSON tree), the opening itself, open → first rows painted, open → every row loaded, the longest stall of
// the user-interface thread while loading (1 ms heartbeat), one page down at the bottom, and the memory the
// loaded rows hold against the answer's size.
#include "app/main_window.h"
#include "screens/sales/sales_history_screen.h"
#include "services/api_service.h"
#include "services/session_store.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

using namespace orvel;

namespace {

template <typename F> bool waitFor(F done, int timeoutMs = 120000) {
    // Sleeps until something happens. A wait that spins takes a core from the work measured,
    // and the scheduler then treats the user-interface thread as a busy one that waits its turn.
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// This thread's time on a core and time waiting for one, in ns, where the system tells
// (Linux); zeros elsewhere.
std::pair<qint64, qint64> threadTimes() {
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) {
        return {0, 0};
    }
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    return parts.size() < 2 ? std::pair<qint64, qint64>{0, 0}
                            : std::pair<qint64, qint64>{parts[0].toLongLong(), parts[1].toLongLong()};
}

template <typename T> std::optional<T> run(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    auto w = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o,
                std::shared_ptr<bool> d) -> QCoro::Task<> {
        try {
            *o = co_await t;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        *d = true;
    }(std::move(task), out, done);
    waitFor([&] { return *done; });
    return *out;
}

// Tells when a widget has finished its first paint that happens while a condition holds.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget* w, std::function<bool()> when) : m_when(std::move(when)) {
        w->installEventFilter(this);
    }
    bool done() const { return m_done; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_done && !m_inside && m_when()) {
            m_inside = true;
            watched->event(e);
            m_inside = false;
            m_done = true;
            return true;
        }
        return false;
    }

private:
    std::function<bool()> m_when;
    bool m_done = false;
    bool m_inside = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    theme::apply(app);
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_history URL CA USER PASSWORD\n");
        return 2;
    }
    QTemporaryDir dir;
    SessionStoreOptions o;
    o.useKeychain = false;
    o.fallbackDir = dir.filePath(QStringLiteral("data"));
    o.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    auto store = std::make_shared<SessionStore>(o);
    ApiSettings settings;
    settings.baseUrl = QUrl(QString::fromLocal8Bit(argv[1]), QUrl::StrictMode);
    settings.extraCaFile = QString::fromLocal8Bit(argv[2]);
    settings.transferTimeoutMs = 120000;
    ApiService api(settings, store);
    if (!run(api.login(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])))) {
        return 1;
    }

    // Bare: the same request, then the whole body parsed into a tree.
    QElapsedTimer t;
    t.start();
    const auto raw = run(api.getSalesBody());
    if (!raw) {
        return 1;
    }
    const qint64 bodyBytes = raw->body.size();
    size_t bareRows = 0;
    {
        const Json tree = Json::parse(raw->body.constData(), raw->body.constData() + raw->body.size());
        bareRows = tree["sales"].size();
    }
    const double bareMs = t.nsecsElapsed() / 1e6;

    MainWindow window;
    window.resize(1280, 720);
    window.show();
    AppContext ctx{settings, store, window.navigator(), window.notices(), window.overlays()};
    QApplication::processEvents();

    // The heartbeat: the longest gap between its ticks is the longest stall.
    QElapsedTimer beat;
    qint64 last = 0;
    qint64 worst = 0;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        const qint64 now = beat.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });

    // Opening: the screen built and shown, its request sent. Then the heartbeat runs while the
    // rows arrive.
    t.restart();
    auto* screen = new SalesHistoryScreen(ctx);
    window.navigator()->push(screen);
    const double openMs = t.nsecsElapsed() / 1e6;
    const auto timesBefore = threadTimes();
    beat.start();
    heart.start(1);
    // First rows painted: the list's first paint with rows in it has run, as the application
    // paints it; forcing a paint of our own would add one the cashier never waits for.
    PaintWatch firstPaint(screen->table()->viewport(),
                          [&] { return screen->table()->model()->rowCount() > 0; });
    waitFor(
        [&] { return firstPaint.done() || (!screen->state()->loading() && !screen->state()->streaming()); });
    const double firstMs = t.nsecsElapsed() / 1e6;
    waitFor([&] { return !screen->state()->loading() && !screen->state()->streaming(); });
    const double allMs = t.nsecsElapsed() / 1e6;
    heart.stop();
    const auto timesAfter = threadTimes();
    const int rows = screen->table()->model()->rowCount();

    // One page down at the bottom of the list, painted.
    QScrollBar* bar = screen->table()->verticalScrollBar();
    bar->setValue(bar->maximum() - bar->pageStep() * 2);
    QApplication::processEvents();
    t.restart();
    bar->setValue(bar->maximum());
    screen->table()->viewport()->repaint();
    const double pageMs = t.nsecsElapsed() / 1e6;

    // What the rows hold: their text buffers, offsets and list slots.
    qint64 held = 0;
    const auto* model = screen->state()->model();
    for (int i = 0; i < rows; ++i) {
        held += model->row(i).utf8.capacity() + 32 /* array header */ + qint64(sizeof(SaleRow));
    }

    std::printf("== Sales history: %d sales, answer %.1f MB, display: %s ==\n", rows, bodyBytes / 1e6,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-44s %9.1f ms (%zu rows)\n", "bare fetch + full parse into a tree", bareMs, bareRows);
    std::printf("%-44s %9.1f ms   %.2f x bare (goal <= 0.25 at 100 000)\n", "open -> first rows painted",
                firstMs, firstMs / bareMs);
    std::printf("%-44s %9.1f ms   %.2f x bare (goal <= 1.0)\n", "open -> every row loaded", allMs,
                allMs / bareMs);
    std::printf("%-44s %9.1f ms   (first screen built this run)\n", "opening: screen built and shown",
                openMs);
    std::printf("%-44s %9.1f ms   (goal <= 16)\n", "longest UI stall while loading", worst / 1e6);
    if (timesAfter.first > 0) {
        std::printf("%-44s %9.1f ms   on a core, %.1f ms waiting for one\n", "UI thread while loading",
                    (timesAfter.first - timesBefore.first) / 1e6,
                    (timesAfter.second - timesBefore.second) / 1e6);
    }
    std::printf("%-44s %9.1f ms   (goal <= 16)\n", "one page down at the bottom, painted", pageMs);
    std::printf("%-44s %9.1f MB   %.2f x the answer (goal <= 1.0)\n", "memory held by the rows", held / 1e6,
                double(held) / double(bodyBytes));
    return rows == int(bareRows) ? 0 : 1;
}
