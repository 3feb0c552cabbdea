/*
 * Declares the dashboard's state and its widget together. The state offers the company name and an
 * optional stats record and signals changes and route requests; the widget reaches it through one
 * pointer and keeps the labels for three figures.
 */
#pragma once

#include "core/json.h"
#include "services/api_service.h"
#include "ui/app_context.h"

#include <QObject>
#include <QWidget>

#include <optional>

class QLabel;

namespace orvel {

class TitleBar;

class DashboardScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardScreenState)
public:
    DashboardScreenState(const AppContext& ctx, QObject* parent = nullptr);

    const QString& companyName() const { return m_companyName; }
    // An empty optional means that no record is held.
    const std::optional<Json>& stats() const { return m_stats; }

    // A figure of the stats record as shown: value text, or 0 when absent or null.
    QString figure(const char* key) const;

    // As a coroutine it may return to its caller before the work is done.
    QCoro::Task<> _loadData();
    QCoro::Task<> _logout();

signals:
    void changed();
    void replaceRoute(const QString& route);

private:
    // Shared ownership: the store lives at least as long as this object.
    std::shared_ptr<SessionStore> m_store;
    ApiService m_api;
    QString m_companyName;
    std::optional<Json> m_stats;
};

class DashboardScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardScreen)
public:
    explicit DashboardScreen(const AppContext& ctx, QWidget* parent = nullptr);
    DashboardScreenState* state() const { return m_state; }

private:
    void redraw();
    void _showLogoutConfirmDialog();
    QWidget* _buildStatCard(const QString& label, const QString& objectName, const QColor& colour);
    QWidget* buildSidePanel();

    AppContext m_ctx;
    DashboardScreenState* m_state;
    TitleBar* m_titleBar;
    QLabel* m_totalSales;
    QLabel* m_receiptCount;
    QLabel* m_cashInDrawer;
};

} // namespace orvel
