#include "app/my_app.h"

#include "app/main_window.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/login/login_screen.h"
#include "screens/placeholder/placeholder_screen.h"
#include "screens/pos/pos_screen.h"
#include "screens/returns/return_screen.h"
#include "screens/sales/sales_history_screen.h"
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
    });
    m_context.navigator->pushNamed(kInitialRoute);
    if (!m_journalNotice.isEmpty()) {
        m_context.notices->show(m_journalNotice);
    }
}

MyApp::~MyApp() = default;

} // namespace orvel
