/*
 * Builds the page that lists the journal's entries and keeps it in step with JournalScreenState.
 * The state's changed signal runs redraw(), which refills the table and then has refreshButtons()
 * set the summary, the buttons and what is visible. Table row r stands for rows()[r], so receipts
 * are looked up by row number, while the entry id stored in the cells carries the choice over a
 * refill. The receipt button, Enter and a press on a row all end in showSelectedReceipt().
 */
#include "screens/journal/journal_screen.h"

#include "screens/receipt/receipt_dialog.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/pressable_cells.h"
#include "ui/screen_frame.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>

namespace orvel {

namespace {

// Orange covers ToSend and AnswerUnknown, and would cover a new state with no case of its own.
QColor stateColour(TillJournal::State s) {
    switch (s) {
    case TillJournal::State::Booked:
        return theme::green();
    case TillJournal::State::Refused:
        return theme::red();
    default:
        return theme::orange();
    }
}

// A selected row keeps each cell's own colour (the state's green, orange or red) on the
// light selection band.
class KeepColourDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills in the palette, so the override has to come after it. A selected cell
    // with a foreground brush, such as the red of a refused entry, keeps it; a cell without one
    // gets the theme's text colour.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant own = index.data(Qt::ForegroundRole);
        option->palette.setBrush(QPalette::HighlightedText,
                                 own.canConvert<QBrush>() ? own.value<QBrush>() : QBrush(theme::text()));
    }
};

// A row with a receipt shows it when pressed, as Enter on it does.
class ReceiptPresses final : public CellPresses {
public:
    ReceiptPresses(QTableWidget* view, std::function<bool(int)> hasReceipt)
        : CellPresses(view), m_view(view), m_hasReceipt(std::move(hasReceipt)) {}
    bool offers(const QModelIndex& index) const override { return m_hasReceipt(index.row()); }
    QKeySequence keys(const QModelIndex&) const override { return QKeySequence(Qt::Key_Return); }
    // The row is made current before the signal goes out, because showSelectedReceipt() takes its
    // row from the table and ignores the index the signal carries.
    void press(const QModelIndex& index) const override {
        m_view->setCurrentIndex(index);
        emit m_view->activated(index);
    }

private:
    QTableWidget* m_view;
    std::function<bool(int)> m_hasReceipt;
};

} // namespace

JournalScreen::JournalScreen(const AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    m_state = new JournalScreenState(ctx.sender, this);
    QVBoxLayout* root = frameScreen(this, QStringLiteral("Неотправленные продажи"), ctx.navigator).root;
    auto* body = new QVBoxLayout();
    body->setContentsMargins(24, 16, 24, 16);
    body->setSpacing(12);

    auto* top = new QHBoxLayout();
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("journalSummary"));
    m_summary->setWordWrap(true);
    top->addWidget(m_summary, 1);
    m_receipt = new QPushButton(QStringLiteral("ПОКАЗАТЬ ЧЕК"), this);
    m_receipt->setObjectName(QStringLiteral("journalReceipt"));
    m_send = new QPushButton(QStringLiteral("ОТПРАВИТЬ СЕЙЧАС"), this);
    m_send->setObjectName(QStringLiteral("journalSend"));
    top->addWidget(m_receipt);
    top->addWidget(m_send);
    body->addLayout(top);

    m_table = new QTableWidget(0, 5, this);
    new ReceiptPresses(m_table, [this](int row) { return hasReceipt(row); });
    m_table->setObjectName(QStringLiteral("journalTable"));
    m_table->setAccessibleName(QStringLiteral("Неотправленные продажи"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Время"), QStringLiteral("Операция"),
                                        QStringLiteral("Сумма"), QStringLiteral("Состояние"),
                                        QStringLiteral("Подробности")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set after the call for all columns, which would otherwise undo the stretch. The first four
    // columns fit their contents and the details get the rest.
    m_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    // Tab moves on to the next widget instead of going from cell to cell.
    m_table->setTabKeyNavigation(false);
    // The look of the sales list: a white card, no grid, a quiet header, roomy rows.
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    // Rows are sized to their contents below, so a wrapped text makes its row taller, but a short
    // one still gets 44 pixels.
    m_table->verticalHeader()->setMinimumSectionSize(44);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setFixedHeight(44);
    // The arg() call with several arguments fills every %2, so one divider colour serves both the
    // lines between rows and the one under the header.
    m_table->setStyleSheet(
        QStringLiteral("QTableWidget#journalTable { background: white; border: 1px solid %1;"
                       " border-radius: 12px; outline: 0; }"
                       " QTableWidget#journalTable::item { padding: 4px 12px; border-bottom: 1px solid %2; }"
                       " QTableWidget#journalTable::item:selected { background: %3; }"
                       " QHeaderView::section { background: %4; color: %5; font-weight: bold; border: none;"
                       " border-bottom: 1px solid %2; padding: 0 12px; }")
            .arg(QStringLiteral("#E3E8EF"), theme::divider().name(), theme::primaryContainer().name(),
                 theme::panel().name(), theme::grey().name()));
    m_table->setItemDelegate(new KeepColourDelegate(m_table));
    body->addWidget(m_table, 1);
    m_empty = new QLabel(QStringLiteral("Все продажи отправлены на сервер"), this);
    m_empty->setObjectName(QStringLiteral("journalEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 16pt;").arg(theme::grey().name()));
    body->addWidget(m_empty, 1);
    root->addLayout(body, 1);

    connect(m_state, &JournalScreenState::changed, this, &JournalScreen::redraw);
    connect(m_state, &JournalScreenState::notice, ctx.notices, &NoticeHost::show);
    connect(m_send, &QPushButton::clicked, m_state, &JournalScreenState::sendNow);
    connect(m_receipt, &QPushButton::clicked, this, &JournalScreen::showSelectedReceipt);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &JournalScreen::refreshButtons);
    connect(m_table, &QTableWidget::activated, this, &JournalScreen::showSelectedReceipt);
    // Comes last because reload() emits changed before it returns, and redraw() then uses the
    // table, the labels and the buttons. A failed read also needs the notice connection in place.
    m_state->reload();
}

// The arrow keys and Enter work the list from the start, whichever way the screen was reached.
void JournalScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing sets the focus; later ones leave it where it is.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        (m_table->isVisible() ? static_cast<QWidget*>(m_table) : m_send)->setFocus();
    }
}

// Refills the table and finds the chosen entry again by its id, not by its row. Say entry 7 is
// current in row 0 when entry 8 arrives: 8 takes row 0, the loop meets id 7 in row 1, and row 1
// becomes current.
void JournalScreen::redraw() {
    const QList<JournalRow>& rows = m_state->rows();
    // Each refill puts an item in every cell, so item() isn't null for a row in range.
    const qint64 selected = m_table->currentRow() >= 0 && m_table->currentRow() < m_table->rowCount()
                                ? m_table->item(m_table->currentRow(), 0)->data(Qt::UserRole).toLongLong()
                                : 0;
    {
        // Changing the current cell would emit itemSelectionChanged and run refreshButtons() on a
        // half-filled table. The single call after this block takes its place.
        const QSignalBlocker block(m_table);
        m_table->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const JournalRow& row = rows[r];
            const QStringList cells{row.made, row.what, row.amount + QStringLiteral(" сом"), row.stateText,
                                    row.detail};
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                item->setData(Qt::UserRole, row.id);
                if (c == 3) {
                    item->setForeground(stateColour(row.state));
                }
                // The table owns the item and deletes the one that it replaces.
                m_table->setItem(r, c, item);
            }
            if (row.id == selected) {
                m_table->setCurrentCell(r, 0);
            }
        }
        // The newest entry is the one chosen until the cashier picks another, so that the
        // first arrow key moves and Enter shows a receipt at once.
        if (m_table->currentRow() < 0 && !rows.isEmpty()) {
            m_table->setCurrentCell(0, 0);
        }
    }
    refreshButtons();
}

// Works from the state's rows, not from the cells. Rows in the states ToSend, AnswerUnknown,
// Refused and Booked, one of each, give waiting = 2 and refused = 1, so the summary names both
// counts and the send button is enabled unless a delivery is running.
void JournalScreen::refreshButtons() {
    const QList<JournalRow>& rows = m_state->rows();
    int waiting = 0;
    int refused = 0;
    for (const JournalRow& row : rows) {
        // Each comparison adds 0 or 1. An entry whose answer is unknown counts as waiting, since
        // it isn't settled yet.
        waiting += row.state == TillJournal::State::ToSend || row.state == TillJournal::State::AnswerUnknown;
        refused += row.state == TillJournal::State::Refused;
    }
    QString summary =
        waiting ? QStringLiteral("Ждут отправки: %1.").arg(waiting) : QStringLiteral("Всё отправлено.");
    if (refused) {
        summary += QStringLiteral(" Отклонены сервером: %1 — нужен администратор.").arg(refused);
    }
    if (m_state->sending()) {
        summary += QStringLiteral(" Идёт отправка…");
    }
    m_summary->setText(summary);
    // The table and the message share one place in the layout, so exactly one of them is shown.
    m_table->setVisible(!rows.isEmpty());
    m_empty->setVisible(rows.isEmpty());
    // Refused entries don't enable sending: the summary refers those to an administrator.
    m_send->setEnabled(waiting > 0 && !m_state->sending());
    m_receipt->setEnabled(hasReceipt(chosenRow()));
}

// Gives -1 when no row is selected or current, which hasReceipt() turns down.
int JournalScreen::chosenRow() const {
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    return selected.isEmpty() ? m_table->currentRow() : selected.first().row();
}

// The bounds are tested before the row is read, since chosenRow() can give -1.
// JournalScreenState::reload() fills in a receipt only for booked entries, so waiting and refused
// ones end up false here.
bool JournalScreen::hasReceipt(int row) const {
    const QList<JournalRow>& rows = m_state->rows();
    return row >= 0 && row < rows.size() && !rows[row].receipt.is_null();
}

void JournalScreen::showSelectedReceipt() {
    // Enter reaches this on rows without a receipt too, where the disabled button can't stop it,
    // so the test is repeated here.
    if (const int row = chosenRow(); hasReceipt(row)) {
        showReceiptDialog(m_ctx, m_state->rows()[row].receipt)->setFocusOnClose(m_table);
    }
}

} // namespace orvel
