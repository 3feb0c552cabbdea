#pragma once

#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvel {

// Stock of goods sold by weight is counted in grams; their quantity is in kilograms.
inline constexpr double kGramsPerKilogram = 1000.0;

// One line of the cart: the product as found, and what the cashier made of it.
struct CartLine {
    quint64 key = 0;             // the line's identity while it stays in the cart, whatever its position
    quint64 stamp = 0;           // changes whenever the line changes
    double quantity = 0;         // pieces, or kilograms for a weight line
    double discount = 0;         // money off the whole line
    double price = 0;            // unit price as read from the product
    std::optional<double> stock; // none: no limit; grams for a weight line
    bool weight = false;
    bool isProduct = false; // only products are held to their stock
    Json record;            // the product record: ids for the request, name and stock as shown

    double amount() const { return price * quantity - discount; }
    // The line's amount as shown: two decimals.
    QString amountText() const;
};

enum class CartField { Quantity, Discount };

// The lines of one sale in the making and their rules: merging, stock limits, steps,
// removal, and the key that makes a repeated send the same sale. Operations that refuse or
// clamp return the notice the cashier should see.
class Cart {
public:
    const QList<CartLine>& lines() const { return m_lines; }
    int size() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const CartLine& at(int index) const { return m_lines.at(index); }
    double total() const { return m_total; }

    // Made with the cart's first line, kept while it has lines, gone when it is emptied.
    const QString& saleKey() const { return m_saleKey; }
    // The same lines are now another sale (what stayed after one went out).
    void renewKey();

    std::optional<QString> add(const Json& product);
    std::optional<QString> update(int index, CartField field, double value);
    std::optional<QString> stepUp(int index);
    void stepDown(int index);
    void remove(int index);
    // After `sent` went out: what was added since stays, without its discount where part of
    // a line went.
    void keepUnsent(const QList<CartLine>& sent);

    // The lines as a sale's "items".
    Json items() const;

    // The lines and the key as the till's journal keeps them, and back. What is not such a
    // snapshot, or a line that is not one, is left out rather than guessed at.
    Json snapshot() const;
    static Cart fromSnapshot(const Json& snapshot);

private:
    void append(CartLine line);
    void erase(int index);
    void touch(int index);
    void recount();

    QList<CartLine> m_lines;
    quint64 m_counter = 0;
    QString m_saleKey;
    double m_total = 0;
};

} // namespace orvel
