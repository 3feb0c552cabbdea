/*
 * Builds the sale and return receipts as flat lists of lines, in the order they are to be drawn.
 * Each builder appends a heading, the identifying texts, the shared client and column head, one
 * row per item, and then the totals, with small helpers filling in the fields each kind of line
 * uses. Values pass through value text, so amounts are neither rounded nor recomputed here. A
 * missing field never stops a receipt: depending on the field it leaves an empty text, the word
 * null, or no line.
 */
#include "core/receipt_document.h"

#include "core/number_text.h"

namespace orvel {

namespace {

// Unlike member(), this tells an absent key (nullptr) from one that holds null. The pointer leads
// into the record itself, so it is good only while the record lives unchanged.
const Json* find(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Empty for absent or null, else the value text.
QString textOrEmpty(const Json* v) {
    return (!v || v->is_null()) ? QString() : valueText(*v);
}

// The kind is left at its default, Text. Lines given no id keep an empty one.
ReceiptLine text(QString t, ReceiptLine::Style style, bool bold, QString id = {}) {
    ReceiptLine l;
    l.style = style;
    l.centred = true;
    l.bold = bold;
    l.left = std::move(t);
    l.id = std::move(id);
    return l;
}

ReceiptLine divider(int thickness, int room) {
    ReceiptLine l;
    l.kind = ReceiptLine::Kind::Divider;
    l.thickness = thickness;
    l.room = room;
    return l;
}

// The ids and the grey line underneath are left empty for the caller to set, since they differ
// between sales and returns.
ReceiptLine columns(QString left, QString middle, QString right, bool bold) {
    ReceiptLine l;
    l.kind = ReceiptLine::Kind::Columns;
    l.bold = bold;
    l.left = std::move(left);
    l.middle = std::move(middle);
    l.right = std::move(right);
    return l;
}

ReceiptLine edge(QString caption, QString value, ReceiptLine::Style style, bool bold, QString id) {
    ReceiptLine l;
    l.kind = ReceiptLine::Kind::Edge;
    l.style = style;
    l.bold = bold;
    l.left = std::move(caption);
    l.right = std::move(value);
    l.id = std::move(id);
    return l;
}

// The client line when the record names one, the thick rule and the column headings.
void clientAndHead(QList<ReceiptLine>& out, const Json& receipt) {
    // A client sent as null is treated like an absent one; otherwise the line would read "Клиент:
    // null".
    if (const Json* client = find(receipt, "client_name"); client && !client->is_null()) {
        out << text(QStringLiteral("Клиент: ") + valueText(*client), ReceiptLine::Style::Normal, false,
                    QStringLiteral("receiptClient"));
    }
    out << divider(2, 24)
        << columns(QStringLiteral("Товар"), QStringLiteral("Кол"), QStringLiteral("Сумма"), true)
        << divider(1, 9);
}

// The line is added even without a company name, with empty text, so a receipt's first line is its
// heading in either case.
ReceiptLine heading(const Json& receipt) {
    return text(textOrEmpty(find(receipt, "company_name")), ReceiptLine::Style::Title, true,
                QStringLiteral("receiptHeading"));
}

// An absent date reads the same as one sent as null, matching valueText for a null pointer.
QString dateOf(const Json& receipt) {
    const Json* at = find(receipt, "created_at");
    return at ? dateText(*at) : QStringLiteral("null");
}

// Each object of "items" in order; anything else in the list cannot be a line.
template <typename F> void eachItem(const Json& receipt, F&& f) {
    // A missing list, or one that is no array, gives no rows, and the rest of the receipt is still
    // built.
    if (const Json* items = find(receipt, "items"); items && items->is_array()) {
        for (const Json& item : *items) {
            if (item.is_object()) {
                f(item);
            }
        }
    }
}

} // namespace

ReceiptDocument saleReceiptDocument(const Json& receipt) {
    using S = ReceiptLine::Style;
    ReceiptDocument doc;
    auto& out = doc.lines;
    out << heading(receipt)
        << text(QStringLiteral("Чек №: ") + valueText(find(receipt, "sale_number")), S::Normal, false,
                QStringLiteral("receiptNumber"))
        << text(QStringLiteral("Дата: ") + dateOf(receipt), S::Normal, false, QStringLiteral("receiptDate"));
    clientAndHead(out, receipt);
    eachItem(receipt, [&](const Json& item) {
        // A missing name leaves its column empty, while a missing quantity or total shows as null.
        ReceiptLine l = columns(textOrEmpty(find(item, "name")), valueText(find(item, "quantity")),
                                valueText(find(item, "total")), false);
        const Json* discount = find(item, "discount_amount");
        // The type is checked first because get<double>() throws on text or null. A discount of
        // 15.5 gives "Скидка: 15.5"; 0 or a discount sent as text gives no grey line.
        if (discount && discount->is_number() && discount->get<double>() > 0) {
            l.sub = QStringLiteral("Скидка: ") + valueText(*discount);
        }
        // Every item row carries the same ids, so an id names the part of a row and not a
        // particular item.
        l.id = QStringLiteral("receiptItemName");
        l.subId = QStringLiteral("receiptItemDiscount");
        l.middleId = QStringLiteral("receiptItemQuantity");
        l.rightId = QStringLiteral("receiptItemTotal");
        out << l;
    });
    out << divider(2, 24)
        << edge(QStringLiteral("ИТОГО:"), valueText(find(receipt, "total_amount")) + QStringLiteral(" с"),
                S::Total, true, QStringLiteral("receiptTotal"))
        << edge(QStringLiteral("Оплачено:"), valueText(find(receipt, "paid_amount")) + QStringLiteral(" с"),
                S::Normal, false, QStringLiteral("receiptPaid"))
        << edge(QStringLiteral("Статус:"), valueText(find(receipt, "status_display")), S::Normal, false,
                QStringLiteral("receiptStatus"))
        << divider(1, 24) << text(QStringLiteral("Спасибо за покупку!"), S::Normal, false)
        << text(QStringLiteral("Ждем вас снова."), S::Normal, false);
    // Repeats the number from the top of the receipt, but without a sale number the box is empty
    // where the upper line says null.
    ReceiptLine box;
    box.kind = ReceiptLine::Kind::NumberBox;
    box.left = textOrEmpty(find(receipt, "sale_number"));
    box.id = QStringLiteral("receiptBox");
    out << box;
    return doc;
}

// Differs from the sale receipt in its second title, in showing the SKU under a name instead of a
// discount, and in ending with the refund, without paid amount, status, greeting or number box.
ReceiptDocument returnReceiptDocument(const Json& receipt) {
    using S = ReceiptLine::Style;
    ReceiptDocument doc;
    auto& out = doc.lines;
    out << heading(receipt)
        << text(QStringLiteral("ЧЕК ВОЗВРАТА"), S::Total, true, QStringLiteral("returnTitle"))
        << text(QStringLiteral("Чек продажи №: ") + valueText(find(receipt, "sale_number")), S::Normal, false,
                QStringLiteral("receiptNumber"))
        << text(QStringLiteral("Дата возврата: ") + dateOf(receipt), S::Normal, false,
                QStringLiteral("receiptDate"));
    clientAndHead(out, receipt);
    eachItem(receipt, [&](const Json& item) {
        // The row's amount carries the currency here, whereas the sale receipt's rows show the
        // bare number.
        ReceiptLine l = columns(textOrEmpty(find(item, "name")), valueText(find(item, "quantity")),
                                valueText(find(item, "total")) + QStringLiteral(" с"), false);
        if (const Json* sku = find(item, "sku"); sku && !sku->is_null()) {
            l.sub = valueText(*sku);
        }
        l.id = QStringLiteral("receiptItemName");
        l.subId = QStringLiteral("receiptItemSku");
        l.middleId = QStringLiteral("receiptItemQuantity");
        l.rightId = QStringLiteral("receiptItemTotal");
        out << l;
    });
    out << divider(2, 24)
        << edge(QStringLiteral("ИТОГО ВОЗВРАТ:"),
                valueText(find(receipt, "refund_amount")) + QStringLiteral(" с"), S::Total, true,
                QStringLiteral("receiptTotal"));
    return doc;
}

} // namespace orvel
