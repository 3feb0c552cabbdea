/*
 * Declares the state behind the dashboard, which loads in coroutines and tells its views through
 * signals.
 */
#pragma once

#include "core/json.h"
#include "services/api_service.h"

#include <QObject>

#include <memory>
#include <optional>

namespace orvel {

class SessionStore;

class DashboardScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardScreenState)
public:
    DashboardScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store,
                         QObject* parent = nullptr);

    const QString& companyName() const { return m_companyName; }
    const std::optional<Json>& stats() const { return m_stats; }

    // A figure of the stats record as shown: value text, or 0 when absent or null.
    QString figure(const char* key) const;

    QCoro::Task<> _loadData();
    QCoro::Task<> _logout();

signals:
    void changed();
    void replaceRoute(const QString& route);

private:
    std::shared_ptr<SessionStore> m_store;
    ApiService m_api;
    // Starts as the default from the settings; _loadData() replaces it if the store has a name.
    QString m_companyName;
    // Empty until a getStats() call succeeds; a later failure keeps the earlier record.
    std::optional<Json> m_stats;
};

} // namespace orvel
