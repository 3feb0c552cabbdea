/*
 * Declares a screen that holds widgets and drawing bookkeeping, while the sale, quantities, refund
 * and accounts are read from its ReturnScreenState. Changes go to the state first and come back
 * through redraw, which calls the rebuild helpers as needed.
 */
#pragma once

#include "screens/returns/return_screen_state.h"
#include "ui/app_context.h"

#include <QWidget>

#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;

namespace orvel {

// "Возврат товара": find a sale by its receipt number, choose what comes back, refund it.
class ReturnScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReturnScreen)
public:
    explicit ReturnScreen(const AppContext& ctx, QWidget* parent = nullptr);
    ReturnScreenState* state() const { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSalePage();
    QWidget* buildPanel(QWidget* parent);
    void redraw();
    void rebuildLines();
    void refillAccounts();

    // A copy, because receipt dialogs are opened from it long after the constructor has returned.
    AppContext m_ctx;
    ReturnScreenState* m_state;
    bool m_focusedOnce = false;
    // All bits set, a value that a counter starting low does not hold, so the first redraw counts
    // as a change and fills the lines.
    quint64 m_linesRevision = ~quint64(0);
    quint64 m_accountsRevision = ~quint64(0);

    QLineEdit* m_number = nullptr;
    QPushButton* m_find = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_saleNumber = nullptr;
    QLabel* m_saleStatus = nullptr;
    QLabel* m_saleTotal = nullptr;
    QWidget* m_linesBox = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
    // Fields in line order, owned by their cards; the pointers last until the next rebuildLines.
    std::vector<QLineEdit*> m_quantityFields;
    QPlainTextEdit* m_reason = nullptr;
    QLineEdit* m_refund = nullptr;
    QRadioButton* m_cash = nullptr;
    QRadioButton* m_account = nullptr;
    QWidget* m_accountBox = nullptr;
    QComboBox* m_accountSelector = nullptr;
    QLabel* m_allReturned = nullptr;
    QPushButton* m_submit = nullptr;
};

} // namespace orvel
