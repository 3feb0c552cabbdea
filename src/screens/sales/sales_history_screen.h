#pragma once

#include "screens/sales/sales_history_state.h"
#include "ui/app_context.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QIcon>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTableView;

namespace orvel {

// Paints a history row's cells from the model's roles: two-line texts, the status badge,
// the owner's initial, the copy symbol and the printer button; a click on one of those two
// does its own action, a click elsewhere opens the row, and the second press of a double
// click on them does not open it too.
class SalesDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 64;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kRowHeight}; }

    // Where the copy symbol and the printer button of a row's cell are.
    QRect copyRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    static QRect printerRect(const QRect& cell);

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    void setHovered(const QModelIndex& index, QPoint pos) {
        m_hovered = index;
        m_pos = pos;
    }
    int hoveredRow() const { return m_hovered.isValid() ? m_hovered.row() : -1; }

    // The faces the rows are drawn in, made from the list's font. Made ahead, at the
    // opening, their first use loads them from the system, which would hold up the first rows.
    struct Fonts {
        QFont base;
        QFont bold, small, client, smallBold, owner, initial;
    };
    const Fonts& fonts(const QFont& base) const;

signals:
    void copyClicked(const QModelIndex& index);
    void printClicked(const QModelIndex& index);
    void rowClicked(const QModelIndex& index);

private:
    enum class Hit { Copy, Printer, Row };
    Hit hitAt(const QStyleOptionViewItem& option, const QModelIndex& index, QPoint pos) const;

    mutable std::optional<Fonts> m_fonts;
    // Drawn once: making an icon renders its pixmaps, too much for every painted cell.
    QIcon m_copy = icons::make(icons::Kind::Copy, theme::grey(), 16);
    QIcon m_copyLit = icons::make(icons::Kind::Copy, theme::primary(), 16);
    QIcon m_printer = icons::make(icons::Kind::Printer, theme::grey(), 20);
    QIcon m_printerLit = icons::make(icons::Kind::Printer, theme::text(), 20);
    QPersistentModelIndex m_hovered;
    QPoint m_pos;
};

// "Список продаж": the signed-in cashier's sales, newest first, any number of them.
class SalesHistoryScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalesHistoryScreen)
public:
    explicit SalesHistoryScreen(const AppContext& ctx, QWidget* parent = nullptr);
    SalesHistoryScreenState* state() const { return m_state; }
    QTableView* table() const { return m_table; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void placeColumns();
    void repaintRow(int row);
    bool m_rowsFocused = false;
    void hover(const QModelIndex& index, QPoint pos);

    AppContext m_ctx;
    SalesHistoryScreenState* m_state;
    SalesDelegate* m_delegate;
    QStackedWidget* m_stack;
    QTableView* m_table;
    QProgressBar* m_progress;
    QLabel* m_empty;
};

} // namespace orvel
