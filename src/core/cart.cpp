/*
 * Holds the lines of one sale and keeps the total, the change stamps and the sale key in step with
 * them. Lines enter through append() and leave through erase(), which also make and clear the key;
 * touch() marks a changed line. The total is stored, so an operation that changes amounts ends
 * with recount(). Keys and stamps come from one rising counter, so a value is not used twice for
 * different changes. snapshot() and fromSnapshot() carry a cart over, rebuilding its lines from
 * their product records.
 */
#include "core/cart.h"

#include "core/number_text.h"

#include <QUuid>

#include <algorithm>

namespace orvel {

namespace {

// Only a JSON true counts; 1, "true" or a missing value reads as false.
bool isTrue(const Json& object, const char* key) {
    const Json& v = member(object, key);
    return v.is_boolean() && v.get<bool>();
}

// Money and quantities as numbers; a numeric string (some servers send
// decimals so) reads as its number, anything else as 0.
double numberOf(const Json& object, const char* key) {
    const Json& v = member(object, key);
    if (v.is_string()) {
        return readLenientDecimal(QString::fromStdString(v.get<std::string>())).value_or(0.0);
    }
    return jsonToDouble(v);
}

// A stock figure; none (no limit) when null, missing or not a number.
std::optional<double> stockOf(const Json& object) {
    const Json& v = member(object, "stock");
    if (!v.is_number()) {
        return std::nullopt;
    }
    return v.get<double>();
}

// Through three-decimal text and back, so 0.1 + 0.2 is exactly the decimal 0.3.
double round3(double x) {
    return readLenientDecimal(fixedDecimals(x, 3)).value_or(x);
}

QString onlyPieces(double stock) {
    return QStringLiteral("⚠️ Доступно только ") + valueTextOfDouble(stock) + QStringLiteral(" шт.");
}

// A random UUID, so keys need no shared counter to differ.
QString newKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QString CartLine::amountText() const {
    return fixedDecimals(quantity * price - discount, 2);
}

// An empty cart gets no key, which keeps the rule that a key exists only along with lines.
void Cart::renewKey() {
    m_saleKey = m_lines.isEmpty() ? QString() : newKey();
}

// The key has to be made before the line goes in, as the test for the first line is an empty list.
// The line's own key and stamp start out equal; later only the stamp moves.
void Cart::append(CartLine line) {
    if (m_lines.isEmpty()) {
        m_saleKey = newKey();
    }
    line.key = ++m_counter;
    line.stamp = m_counter;
    m_lines.append(std::move(line));
}

// Leaves the total stale: callers run recount() afterwards.
void Cart::erase(int index) {
    m_lines.removeAt(index);
    if (m_lines.isEmpty()) {
        m_saleKey.clear();
    }
}

void Cart::touch(int index) {
    m_lines[index].stamp = ++m_counter;
}

// Adds up from scratch instead of adjusting the old total, so rounding errors do not pile up over
// many changes.
void Cart::recount() {
    double sum = 0;
    for (const CartLine& line : m_lines) {
        sum += line.amount();
    }
    m_total = sum;
}

namespace {

// Quantity starts at 1, which is one kilogram for a weight line. fromSnapshot() overwrites it with
// the saved one.
CartLine lineOf(const Json& product) {
    CartLine line;
    line.quantity = 1.0;
    line.price = numberOf(product, "price");
    line.stock = stockOf(product);
    line.weight = member(product, "unit") == Json("KG");
    line.isProduct = isTrue(product, "is_product");
    line.record = product;
    return line;
}

} // namespace

// Goods sold by weight get a new line each time, since each weighing stands for itself. Others
// merge into the line with the same item and variant.
std::optional<QString> Cart::add(const Json& product) {
    const bool weight = member(product, "unit") == Json("KG");
    if (!weight) {
        const Json& item = member(product, "item_id");
        const Json& variant = member(product, "variant_id");
        const auto it = std::find_if(m_lines.begin(), m_lines.end(), [&](const CartLine& l) {
            return member(l.record, "item_id") == item && member(l.record, "variant_id") == variant;
        });
        if (it != m_lines.end()) {
            // With 3 in the cart and a stock of 3, the fourth is refused and the line stays at 3,
            // without a new stamp.
            const double quantity = it->quantity + 1;
            const auto stock = stockOf(product);
            if (isTrue(product, "is_product") && stock && *stock < quantity) {
                return onlyPieces(*stock);
            }
            it->quantity = quantity;
            touch(int(it - m_lines.begin()));
            recount();
            return std::nullopt;
        }
    }
    append(lineOf(product));
    recount();
    return std::nullopt;
}

std::optional<QString> Cart::update(int index, CartField field, double value) {
    if (index < 0 || index >= size()) {
        return std::nullopt;
    }
    CartLine& line = m_lines[index];
    std::optional<QString> notice;
    // Stock limits concern quantities only, so a discount is stored before they are looked at.
    if (field == CartField::Discount) {
        line.discount = value;
        touch(index);
        recount();
        return notice;
    }
    if (line.isProduct && line.stock) {
        // The stock of a weight line is in grams: 2500 becomes a limit of 2.5 kg, and asking for 3
        // sets 2.5 and returns a notice.
        const double limit = line.weight ? *line.stock / kGramsPerKilogram : *line.stock;
        if (value > limit) {
            notice = line.weight ? QStringLiteral("⚠️ Доступно только ") + fixedDecimals(limit, 3) +
                                       QStringLiteral(" кг")
                                 : onlyPieces(limit);
            value = limit;
        }
    }
    // Written as a negation so that NaN removes the line too. A stock of 0 clamps the value to 0
    // and also ends here, with the notice still returned. After erase() `line` no longer refers to
    // this line and must not be used.
    if (!(value > 0)) {
        erase(index);
    } else {
        line.quantity = value;
        touch(index);
    }
    recount();
    return notice;
}

std::optional<QString> Cart::stepUp(int index) {
    if (index < 0 || index >= size()) {
        return std::nullopt;
    }
    const double step = m_lines[index].weight ? 0.1 : 1.0;
    // Going through update() applies the stock limit: 2.45 kg steps to 2.55 and is cut to 2.5 if
    // the stock is 2500 g.
    return update(index, CartField::Quantity, round3(m_lines[index].quantity + step));
}

void Cart::stepDown(int index) {
    if (index < 0 || index >= size()) {
        return;
    }
    // One piece, or 0.1 kg, would step to 0 and so stays as it is.
    const double step = m_lines[index].weight ? 0.1 : 1.0;
    const double next = m_lines[index].quantity - step;
    // Stepping down never removes a line; that takes an explicit 0 or the remove key.
    if (next > 0) {
        update(index, CartField::Quantity, round3(next));
    }
}

void Cart::remove(int index) {
    if (index < 0 || index >= size()) {
        return;
    }
    erase(index);
    recount();
}

// Lines are matched by key, since positions may have changed after sending. The loop runs
// backwards so that erasing one line does not shift those still to be visited. The sale key stays
// while lines remain; renewKey() is a separate call.
void Cart::keepUnsent(const QList<CartLine>& sent) {
    // Units merged into a line that went out stay as the rest of that line.
    for (int i = size() - 1; i >= 0; --i) {
        const auto it = std::find_if(sent.begin(), sent.end(),
                                     [key = m_lines[i].key](const CartLine& l) { return l.key == key; });
        if (it == sent.end()) {
            continue;
        }
        // With 5 in the cart and 3 sent, 2 stay. Rounding clears binary residue: 0.3 - 0.1 gives
        // 0.2 and not 0.19999999999999998.
        const double left = round3(m_lines[i].quantity - it->quantity);
        if (left > 0) {
            m_lines[i].quantity = left;
            m_lines[i].discount = 0.0;
            touch(i);
        } else {
            erase(i);
        }
    }
    recount();
}

// Weight lines go out in kilograms, as the cart holds them.
Json Cart::items() const {
    Json items = Json::array();
    for (const CartLine& line : m_lines) {
        Json item = Json::object();
        item["item_id"] = member(line.record, "item_id");
        item["variant_id"] = member(line.record, "variant_id");
        item["quantity"] = line.quantity;
        item["price"] = line.price;
        item["discount"] = line.discount;
        items.push_back(std::move(item));
    }
    return items;
}

// Price, stock and flags are not stored on their own because lineOf() reads them again from the
// record. Line keys and stamps are left out; restored lines get new ones.
Json Cart::snapshot() const {
    Json lines = Json::array();
    for (const CartLine& line : m_lines) {
        lines.push_back(
            Json{{"record", line.record}, {"quantity", line.quantity}, {"discount", line.discount}});
    }
    return Json{{"key", m_saleKey.toStdString()}, {"lines", std::move(lines)}};
}

Cart Cart::fromSnapshot(const Json& snapshot) {
    Cart cart;
    for (const Json& saved :
         member(snapshot, "lines").is_array() ? member(snapshot, "lines") : Json::array()) {
        const Json& quantity = member(saved, "quantity");
        const Json& discount = member(saved, "discount");
        // Types are checked before get<double>() is called, and the negated comparison also drops
        // NaN.
        if (!saved.contains("record") || !quantity.is_number() || !(quantity.get<double>() > 0) ||
            !discount.is_number()) {
            continue;
        }
        CartLine line = lineOf(saved.at("record"));
        line.quantity = quantity.get<double>();
        line.discount = discount.get<double>();
        cart.append(std::move(line));
    }
    // The same lines keep their key: a sale that may have gone out is still the same sale.
    const Json& key = member(snapshot, "key");
    // append() has already made a new key, which stays if no usable one was saved. When no line
    // survived, the saved key is ignored, as an empty cart has none.
    if (!cart.isEmpty() && key.is_string() && !key.get<std::string>().empty()) {
        cart.m_saleKey = QString::fromStdString(key.get<std::string>());
    }
    cart.recount();
    return cart;
}

} // namespace orvel
