#pragma once

#include "core/json.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QToolButton;

namespace orvel {

class ElidedLabel;
class FitLabel;
class NumberField;
class PosScreenState;
struct CartLine;

// One cart row; rows are reused by position, row i always shows line i.
class CartRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartRow)
public:
    CartRow(PosScreenState* state, int index, QWidget* parent);
    // Redraws only when the line at this position changed.
    void showLine(const CartLine& line, quint64 key, quint64 stamp);
    // Places the cells for the row's size.
    void place();

    static constexpr int kHeight = 64;
    // The row's stops for Tab, in order: the row itself, its quantity, its discount.
    QList<QWidget*> tabStops() const;

signals:
    // The cashier removed the line from the keyboard: the focus has nowhere to stay.
    void removedByKey();
    // A character typed on the line, which takes none: it belongs to the search.
    void typed(int key, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Delete removes the line, + and − step it, Up and Down go to the rows around it.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A line's keys, from the row or from its quantity field; true when taken.
    bool lineKey(QKeyEvent* event);
    // Acts on the line this row shows, if it still does.
    std::function<void(std::function<void(PosScreenState&)>)> m_act;
    PosScreenState* m_state;
    int m_index;
    quint64 m_key = 0;
    quint64 m_stamp = 0;

    ElidedLabel* m_name;
    int m_nameLines = 1; // as last placed
    QLabel* m_stock;
    FitLabel* m_price;
    NumberField* m_quantity;
    NumberField* m_discount;
    FitLabel* m_amount;
    QToolButton* m_minus;
    QToolButton* m_plus;
    QToolButton* m_bin;
};

// The cart's column titles, placed like the rows' cells.
class CartHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartHeader)
public:
    explicit CartHeader(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, 5> m_titles{};
};

// The rows, placed by hand at fixed heights: a change inside one row never
// lays out the others. Rows past the cart stay built and hidden, and one is
// built ahead when the desk is idle, so a scanned line only shows a row.
class CartList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartList)
public:
    CartList(PosScreenState* state, QWidget* parent);
    void sync();
    CartRow* row(int i) const { return m_rows.at(size_t(i)); }
    int rowCount() const { return m_shown; }
    QSize sizeHint() const override;

    // Rows are made after the desk's other controls; Tab still reaches them in the order
    // they are shown, right after this widget (the search field).
    void setTabAnchor(QWidget* before);

signals:
    void lineRemovedByKey();
    void typedOnLine(int key, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void chain(CartRow* row, QWidget* after);
    QPointer<QWidget> m_tabAnchor;
    static constexpr size_t kSpareRows = 32;
    CartRow* buildRow();
    void buildAhead();

    PosScreenState* m_state;
    std::vector<CartRow*> m_rows;
    QLabel* m_empty;
    int m_shown = 0;
    bool m_aheadQueued = false;
};

} // namespace orvel
