/*
 * Keeps what the dashboard shows, the company name and the last stats record. Loading announces
 * the name first and the stats once they arrive; logging out removes the token, then asks for the
 * login route.
 */
#include "screens/dashboard/dashboard_screen_state.h"

#include "core/number_text.h"
#include "services/session_store.h"

#include <QPointer>

namespace orvel {

// The name is moved out of settings last, after m_api has been built from them whole.
DashboardScreenState::DashboardScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store,
                                           QObject* parent)
    : QObject(parent), m_store(store), m_api(settings, std::move(store)),
      m_companyName(std::move(settings.defaultCompanyName)) {}

QString DashboardScreenState::figure(const char* key) const {
    if (!m_stats) {
        return QStringLiteral("0");
    }
    const auto it = m_stats->find(key);
    if (it == m_stats->end() || it->is_null()) {
        return QStringLiteral("0");
    }
    return valueText(*it);
}

QCoro::Task<> DashboardScreenState::_loadData() {
    QPointer<DashboardScreenState> guard = this;
    if (const auto name = m_store->companyName()) {
        m_companyName = *name;
    }
    emit changed();
    std::optional<Json> stats;
    try {
        stats = co_await m_api.getStats();
    } catch (const std::exception&) {
        // The cards keep their zeros; the dashboard stays usable.
    }
    // The guard comes before any member is touched, as the object may be gone after the wait.
    if (!guard || !stats) {
        co_return;
    }
    m_stats = std::move(stats);
    emit changed();
}

QCoro::Task<> DashboardScreenState::_logout() {
    QPointer<DashboardScreenState> guard = this;
    // This copy keeps the store alive until the token is removed.
    auto store = m_store;
    co_await store->removeToken();
    if (guard) {
        emit replaceRoute(QStringLiteral("/login"));
    }
}

} // namespace orvel
