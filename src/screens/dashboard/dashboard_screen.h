/*
 * Declares the dashboard page, a widget that keeps its own copy of the context and pointers to its
 * state object, its title bar and the labels of its three figures.
 */
#pragma once

#include "core/json.h"
#include "screens/dashboard/dashboard_screen_state.h"
#include "ui/app_context.h"

#include <QObject>
#include <QWidget>

#include <optional>

namespace orvel {

class FitLabel;
class TitleBar;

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

    // Held by value, so it doesn't depend on how long the constructor's argument lives.
    AppContext m_ctx;
    DashboardScreenState* m_state;
    TitleBar* m_titleBar;
    FitLabel* m_totalSales;
    FitLabel* m_receiptCount;
    FitLabel* m_cashInDrawer;
};

} // namespace orvel
