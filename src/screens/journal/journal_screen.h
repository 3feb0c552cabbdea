#pragma once

#include "screens/journal/journal_screen_state.h"
#include "ui/app_context.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace orvel {

// What the till has still to send, what the server refused, and what went out lately.
class JournalScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JournalScreen)
public:
    explicit JournalScreen(const AppContext& ctx, QWidget* parent = nullptr);
    JournalScreenState* state() const { return m_state; }
    QTableWidget* table() const { return m_table; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void refreshButtons();
    // The row the receipt button acts on: the selected one, which assistive technology can
    // set without moving the current row; else the current one.
    int chosenRow() const;
    bool hasReceipt(int row) const;
    void showSelectedReceipt();

    AppContext m_ctx;
    JournalScreenState* m_state;
    QTableWidget* m_table;
    QLabel* m_empty;
    QLabel* m_summary;
    QPushButton* m_send;
    QPushButton* m_receipt;
    bool m_focusedOnce = false;
};

} // namespace orvel
