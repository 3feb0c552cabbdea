#pragma once

#include "screens/sales/sale_details_state.h"
#include "ui/app_context.h"

#include <QWidget>

class QStackedWidget;

namespace orvel {

class TitleBar;

// One sale in full: badge and date, the items, the totals, the client and the manager.
class SaleDetailsScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaleDetailsScreen)
public:
    SaleDetailsScreen(const AppContext& ctx, const QString& saleId, QWidget* parent = nullptr);
    SaleDetailsScreenState* state() const { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    QWidget* buildSale(const Json& sale, QWidget* parent);

    SaleDetailsScreenState* m_state;
    QStackedWidget* m_stack;
    QWidget* m_salePage;
    TitleBar* m_saleBar;
    QWidget* m_saleBody = nullptr;
};

} // namespace orvel
