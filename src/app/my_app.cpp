/*
 * Sets up the cashier's screens and gets the till journal open without holding up the first frame.
 * start() registers the routes and pushes the sign-in screen; the first paint then calls
 * openTill(), whose pool job hands a Till back through a future. adoptTill() puts that Till into
 * the shared context and wires a sender to the window. Each route but sign-in asks context(),
 * which starts or waits for the same opening, so its screen is made after the outcome is known.
 */
#include "app/my_app.h"

#include "app/main_window.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/journal/journal_screen.h"
#include "screens/login/login_screen.h"
#include "screens/placeholder/placeholder_screen.h"
#include "screens/pos/pos_screen.h"
#include "screens/returns/return_screen.h"
#include "screens/sales/sales_history_screen.h"
#include "services/product_cache.h"
#include "services/session_store.h"
#include "services/till_journal.h"
#include "ui/navigator.h"
#include "ui/notice_host.h"

#include <QDir>
#include <QEvent>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace orvel {

namespace {

// Calls `then` once, after the window's first frame has been painted.
class FirstFrame final : public QObject {
public:
    // The window is watched, not owned. Destroying this object takes the filter off again.
    FirstFrame(QWidget* window, std::function<void()> then) : m_window(window), m_then(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    // The filter comes off and m_then is emptied by the exchange, so a later paint cannot start
    // the call twice. The window is the timer's context: if it is destroyed first, the call is
    // dropped.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Paint && m_then) {
            m_window->removeEventFilter(this);
            // Once this paint is on screen.
            QTimer::singleShot(0, m_window, std::exchange(m_then, nullptr));
        }
        // Not swallowed, or the window would miss the very paint being waited for.
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_then;
};

} // namespace

// Fills the context except for its journal, cache and sender, which adoptTill() adds once the
// files are open.
MyApp::MyApp(MainWindow* window, ApiSettings settings, std::shared_ptr<SessionStore> store)
    : m_window(window), m_work(std::make_unique<QThreadPool>()) {
    // Printing is the only long work it takes; one job at a time keeps receipts in order.
    m_work->setMaxThreadCount(1);
    m_context.work = m_work.get();
    m_context.settings = std::move(settings);
    m_context.store = std::move(store);
    m_context.navigator = window->navigator();
    m_context.notices = window->notices();
    m_context.overlays = window->overlays();
}

// Starts the opening at most once, whether the first paint or context() asks first: a valid future
// means it is running or done, and m_till that it has been adopted.
void MyApp::openTill() {
    if (m_opening.isValid() || m_till) {
        return;
    }
    // Copied here and captured by value, so the pool job touches neither this object nor the
    // context.
    const QString dir = m_context.store->dataDir();
    const ApiSettings settings = m_context.settings;
    m_opening = QtConcurrent::run(m_work.get(), [dir, settings] {
        auto till = std::make_shared<Till>();
        // With no usable folder the Till goes back empty, without a notice, and adoptTill() leaves
        // the context as it was.
        if (dir.isEmpty() || !QDir().mkpath(dir)) {
            return till;
        }
        TillJournal::Opened opened = TillJournal::open(QDir(dir).filePath(QStringLiteral("till.journal")));
        till->journal = std::move(opened.journal);
        till->notice = opened.notice;
        if (till->journal) {
            // Delivered sales are kept a while for the list, then go.
            try {
                // The cut-off is counted back from now in UTC: with 30 days to keep, a start on 31
                // March gives 1 March at the same hour.
                till->journal->prune(QDateTime::currentDateTimeUtc().addDays(-settings.journalKeepDays));
            } catch (const std::exception&) {
                // Kept longer, which harms nothing.
            }
            // The cache is opened only beside a working journal and with offline sales on;
            // otherwise its pointer in the context is null.
            if (settings.offlineSales) {
                till->cache = ProductCache::open(QDir(dir).filePath(QStringLiteral("products.cache")));
            }
        }
        return till;
    });
    auto* watcher = new QFutureWatcher<std::shared_ptr<Till>>(m_window);
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_window, [this, watcher] {
        watcher->deleteLater();
        adoptTill();
    });
    // Set after the connection, so that an opening which is already done is still reported.
    watcher->setFuture(m_opening);
}

// Reached from the watcher and from context(). Whichever comes first takes the result; the other
// returns at once, so there is one sender and its signals are connected once.
void MyApp::adoptTill() {
    if (m_till) {
        return;
    }
    // Kept even when it has no journal, so that context() does not wait again for every screen.
    m_till = m_opening.result();
    if (!m_till->journal) {
        if (!m_till->notice.isEmpty()) {
            m_context.notices->show(m_till->notice);
        }
        return;
    }
    // The context gets bare pointers; m_till stays the owner and has to outlive their use.
    m_context.journal = m_till->journal.get();
    m_context.cache = m_till->cache.get();
    m_sender = new TillSender(m_till->journal.get(), m_context.settings, m_context.store, m_window);
    m_context.sender = m_sender;
    MainWindow* window = m_window;
    Navigator* nav = m_context.navigator;
    // With 3 sales waiting the title is the program's name followed by "не отправлено: 3"; 0
    // brings the plain title back and hides the badge.
    const auto showWaiting = [window](int n) {
        window->setWaiting(n);
        window->setWindowTitle(n ? kTitle + QStringLiteral(" — не отправлено: %1").arg(n) : kTitle);
    };
    QObject::connect(m_sender, &TillSender::waitingChanged, window, showWaiting);
    QObject::connect(window, &MainWindow::waitingOpened, nav, [nav] {
        // Not twice on top of itself.
        if (!qobject_cast<JournalScreen*>(nav->current())) {
            nav->pushNamed(QStringLiteral("/journal"));
        }
    });
    QObject::connect(m_sender, &TillSender::settled, window,
                     [this](qint64 id, const TillSender::Outcome& o) { announce(id, o); });
    QObject::connect(m_sender, &TillSender::journalFailed, window,
                     [notices = m_context.notices](const QString& t) {
                         notices->show(QStringLiteral("Журнал кассы: ") + t);
                     });
    // Shown once by hand, as a count reached before the connection above was made sends no signal
    // here.
    showWaiting(m_sender->waitingCount());
    // A journal that did open may carry a notice as well.
    if (!m_till->notice.isEmpty()) {
        m_context.notices->show(m_till->notice);
    }
}

// Blocks the calling thread until the opening is done, then adopts it directly: the watcher's
// signal needs the event loop, which cannot run during the wait.
const AppContext& MyApp::context() {
    openTill();
    if (!m_till) {
        m_opening.waitForFinished();
        adoptTill();
    }
    return m_context;
}

void MyApp::start() {
    // Each screen gets the context as it is when the screen is made.
    m_context.navigator->setRoutes({
        {QStringLiteral("/login"), [this] { return new LoginScreen(m_context); }},
        {QStringLiteral("/dashboard"), [this] { return new DashboardScreen(context()); }},
        {QStringLiteral("/pos"), [this] { return new PosScreen(context()); }},
        {QStringLiteral("/return"), [this] { return new ReturnScreen(context()); }},
        {QStringLiteral("/sales"), [this] { return new SalesHistoryScreen(context()); }},
        {QStringLiteral("/journal"), [this] { return new JournalScreen(context()); }},
    });
    // The sign-in route takes m_context as it stands. Through context() this push would wait for
    // the journal before anything was painted.
    m_context.navigator->pushNamed(kInitialRoute);
    m_firstFrame = std::make_unique<FirstFrame>(m_window, [this] { openTill(); });
}

// Runs for each settled sale, but a claimed one is left without a notice here.
void MyApp::announce(qint64 id, const TillSender::Outcome& outcome) {
    if (m_sender->claimed(id)) {
        return;
    }
    switch (outcome.result) {
    case TillSender::Result::Booked:
        m_context.notices->show(QStringLiteral("Продажа из журнала кассы проведена сервером"));
        break;
    case TillSender::Result::Refused:
        m_context.notices->show(QStringLiteral("Продажа из журнала кассы отклонена сервером: ") +
                                outcome.text);
        break;
    default:
        // Still waiting: the count in the title says so.
        break;
    }
}

// The paint watcher goes before the pool, so no later paint can start an opening on a pool being
// destroyed.
MyApp::~MyApp() {
    // The journal being opened is closed with the pool, which waits for it.
    m_firstFrame.reset();
    m_work.reset();
}

} // namespace orvel
