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

namespace orvel {

MyApp::MyApp(MainWindow* window, ApiSettings settings, std::shared_ptr<SessionStore> store)
    : m_window(window), m_work(std::make_unique<QThreadPool>()) {
    // Printing is the only long work it takes; one job at a time keeps receipts in order.
    m_work->setMaxThreadCount(1);
    m_context.work = m_work.get();
    if (const QString dir = store->dataDir(); !dir.isEmpty() && QDir().mkpath(dir)) {
        TillJournal::Opened opened = TillJournal::open(QDir(dir).filePath(QStringLiteral("till.journal")));
        m_journal = std::move(opened.journal);
        m_journalNotice = opened.notice;
        m_context.journal = m_journal.get();
    }
    if (m_journal) {
        m_sender = new TillSender(m_journal.get(), settings, store, window);
        m_context.sender = m_sender;
        // Delivered sales are kept a while for the list, then go.
        try {
            m_journal->prune(QDateTime::currentDateTimeUtc().addDays(-settings.journalKeepDays));
        } catch (const std::exception&) {
            // Kept longer, which harms nothing.
        }
        if (settings.offlineSales) {
            m_cache = ProductCache::open(QDir(store->dataDir()).filePath(QStringLiteral("products.cache")));
            m_context.cache = m_cache.get();
        }
    }
    m_context.settings = std::move(settings);
    m_context.store = std::move(store);
    m_context.navigator = window->navigator();
    m_context.notices = window->notices();
    m_context.overlays = window->overlays();
}

void MyApp::start() {
    const AppContext ctx = m_context;
    m_context.navigator->setRoutes({
        {QStringLiteral("/login"), [ctx] { return new LoginScreen(ctx); }},
        {QStringLiteral("/dashboard"), [ctx] { return new DashboardScreen(ctx); }},
        {QStringLiteral("/pos"), [ctx] { return new PosScreen(ctx); }},
        {QStringLiteral("/return"), [ctx] { return new ReturnScreen(ctx); }},
        {QStringLiteral("/sales"), [ctx] { return new SalesHistoryScreen(ctx); }},
        {QStringLiteral("/journal"), [ctx] { return new JournalScreen(ctx); }},
    });
    if (m_sender) {
        MainWindow* window = m_window;
        Navigator* nav = m_context.navigator;
        QObject::connect(m_sender, &TillSender::waitingChanged, window, [window](int n) {
            window->setWaiting(n);
            window->setWindowTitle(n ? kTitle + QStringLiteral(" — не отправлено: %1").arg(n) : kTitle);
        });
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
        window->setWaiting(m_sender->waitingCount());
    }
    m_context.navigator->pushNamed(kInitialRoute);
    if (!m_journalNotice.isEmpty()) {
        m_context.notices->show(m_journalNotice);
    }
}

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

MyApp::~MyApp() = default;

} // namespace orvel
