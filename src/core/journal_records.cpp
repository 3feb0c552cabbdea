/*
 * The amount is read from the body that was sent, the receipt and its number from the server's
 * answer, so a record whose answer is empty or damaged still shows its amount.
 */
#include "core/journal_records.h"

namespace orvel {

namespace {

// With exceptions off, a failed parse yields a discarded value; null replaces it so that member()
// simply finds nothing there.
Json parsedOrNull(const QByteArray& bytes) {
    const Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return j.is_discarded() ? Json() : j;
}

double number(const Json& j, const char* key) {
    const Json& v = member(j, key);
    return v.is_number() ? v.get<double>() : 0.0;
}

} // namespace

EntrySummary summariseEntry(bool isReturn, const QByteArray& body, const QByteArray& answer) {
    EntrySummary out;
    const Json sent = parsedOrNull(body);
    if (isReturn) {
        out.amount = number(sent, "refund_amount");
    } else {
        const Json& items = member(sent, "items");
        for (const Json& item : items.is_array() ? items : Json::array()) {
            // Price 100, quantity 2 and discount 15 add 185; a missing discount takes off 0.
            out.amount += number(item, "price") * number(item, "quantity") - number(item, "discount");
        }
    }
    const Json answered = parsedOrNull(answer);
    const Json& receipt = member(answered, "receipt");
    if (receipt.is_object()) {
        out.receipt = receipt;
        const Json& n = member(receipt, "sale_number");
        // A numeric 1042 goes through dump() and becomes the text 1042.
        out.saleNumber = n.is_string() ? QString::fromStdString(n.get<std::string>())
                         : n.is_null() ? QString()
                                       : QString::fromStdString(n.dump());
    }
    return out;
}

} // namespace orvel
