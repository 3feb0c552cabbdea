/*
 * Lays out the till's desk, with the search field and cart beside the payment pane, around one
 * PosScreenState that keeps the sale. Input goes into that state, and its changed signal comes
 * back through redraw().
 */
#pragma once

#include "core/json.h"
#include "screens/pos/cart_list.h"
#include "screens/pos/pos_screen_state.h"
#include "ui/app_context.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QScrollArea;

namespace orvel {

class CartList;
class OverlayDialog;
class PaymentPane;
class ScanCatcher;

class PosScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosScreen)
public:
    explicit PosScreen(const AppContext& ctx, QWidget* parent = nullptr);
    PosScreenState* state() const { return m_state; }
    CartList* cartList() const { return m_cartList; }
    ScanCatcher* scanCatcher() const { return m_scanCatcher; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCartPane();
    void redraw();
    void openProductSelection(const Json& products);
    void openKeysHelp();
    void openDoubtChoice();
    // A code scanned into another field of the desk, searched as if scanned into search.
    void searchScanned(const QString& code);

    AppContext m_ctx;
    PosScreenState* m_state;
    bool m_focusedOnce = false;

    QLineEdit* m_search = nullptr;
    CartList* m_cartList = nullptr;
    ScanCatcher* m_scanCatcher = nullptr;
    QScrollArea* m_cartScroll = nullptr;
    PaymentPane* m_payment = nullptr;
    // Turns null by itself when the dialog is destroyed, so openDoubtChoice can use it to tell
    // whether a choice is already up and redraw() can close one that no longer applies.
    QPointer<OverlayDialog> m_doubtDialog;
};

} // namespace orvel
