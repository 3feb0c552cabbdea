/*
 * Checks the receipt builders by flattening each ReceiptDocument into a list of strings and
 * comparing it with the list in the data row. A row holds raw JSON, which the test slot parses and
 * passes to saleReceiptDocument or returnReceiptDocument, and render() turns the result into text.
 * Expected lists are joined in print order from the row's own lines, kHead and, for sales,
 * kGreeting and the number box. A row therefore fixes the order and number of lines as well as
 * their wording.
 */
#include "core/receipt_document.h"

#include <QTest>

using namespace orvel;

namespace {

// One line of text per document line, so a whole receipt reads as a list:
// "^*text" centred bold, "-2" a rule, "name / sub | qty | amount", "caption … value", "[box]".
QStringList render(const ReceiptDocument& doc) {
    QStringList out;
    for (const ReceiptLine& l : doc.lines) {
        using K = ReceiptLine::Kind;
        // There is no default case: a kind not listed here would add no string, and the comparison
        // would show it as a missing line.
        switch (l.kind) {
        case K::Text:
            // The marks come in a fixed order, centring before bold, so expected text must say
            // "^*" and not "*^".
            out << (l.centred ? QStringLiteral("^") : QString()) +
                       (l.bold ? QStringLiteral("*") : QString()) + l.left;
            break;
        case K::Divider:
            out << QStringLiteral("-%1").arg(l.thickness);
            break;
        case K::Columns:
            // The separator is written only when there is a sub text; a row without one reads
            // "Хлеб | 1 | 40.00".
            out << l.left + (l.sub.isEmpty() ? QString() : QStringLiteral(" / ") + l.sub) +
                       QStringLiteral(" | ") + l.middle + QStringLiteral(" | ") + l.right;
            break;
        case K::Edge:
            out << l.left + QStringLiteral(" … ") + l.right;
            break;
        case K::NumberBox:
            out << QStringLiteral("[") + l.left + QStringLiteral("]");
            break;
        }
    }
    return out;
}

// The table head shared by sale and return receipts: a thick rule, the column titles and a thin
// rule.
const QStringList kHead{QStringLiteral("-2"), QStringLiteral("Товар | Кол | Сумма"), QStringLiteral("-1")};
// Closes sale receipts only; a return receipt ends with its refund total.
const QStringList kGreeting{QStringLiteral("-1"), QStringLiteral("^Спасибо за покупку!"),
                            QStringLiteral("^Ждем вас снова.")};

} // namespace

// QtTest pairs each slot with the _data slot of the same name and runs it once per row.
class TestReceiptDocument : public QObject {
    Q_OBJECT
private slots:
    void saleReceipt_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("expected");
        // Amounts given as text are printed as they stand (157.50), numbers as JSON writes them
        // (2.0, 197.5). The ISO time becomes day.month.year and keeps its 10:15. A discount of
        // 12.5 adds a sub text, a discount of 0 none.
        QTest::newRow("full")
            << QByteArray(
                   R"({"company_name":"ОсОО Береке","sale_number":"S-000042","created_at":"2024-05-01T10:15:00Z",
                "client_name":"Айбек","items":[{"name":"Молоко","quantity":2.0,"total":"157.50","discount_amount":12.5},
                {"name":"Хлеб","quantity":1,"total":"40.00","discount_amount":0}],
                "total_amount":"197.50","paid_amount":197.5,"status_display":"Оплачено"})")
            << QStringList{"^*ОсОО Береке", "^Чек №: S-000042", "^Дата: 01.05.2024 10:15", "^Клиент: Айбек"} +
                   kHead +
                   QStringList{"Молоко / Скидка: 12.5 | 2.0 | 157.50",
                               "Хлеб | 1 | 40.00",
                               "-2",
                               "ИТОГО: … 197.50 с",
                               "Оплачено: … 197.5 с",
                               "Статус: … Оплачено"} +
                   kGreeting + QStringList{"[S-000042]"};
        // A null or absent client leaves the whole line out, while an absent number, date, payment
        // or status prints the word null. The company line stays, empty, and the number box is
        // empty instead of saying null.
        QTest::newRow("nulls and absences")
            << QByteArray(R"({"company_name":null,"client_name":null,"total_amount":1500,"items":[]})")
            << QStringList{"^*", "^Чек №: null", "^Дата: null"} + kHead +
                   QStringList{"-2", "ИТОГО: … 1500 с", "Оплачено: … null с", "Статус: … null"} + kGreeting +
                   QStringList{"[]"};
        // An empty client name is still a name and keeps its line, unlike null. 1500.50 is parsed
        // as a number, so its last zero is lost and 1500.5 is printed.
        QTest::newRow("client empty, float total")
            << QByteArray(R"({"client_name":"","total_amount":1500.50,"items":[]})")
            << QStringList{"^*", "^Чек №: null", "^Дата: null", "^Клиент: "} + kHead +
                   QStringList{"-2", "ИТОГО: … 1500.5 с", "Оплачено: … null с", "Статус: … null"} +
                   kGreeting + QStringList{"[]"};
        // Wrong types: nothing fails, what cannot be a line is left out.
        QTest::newRow("items not a list, number a number")
            << QByteArray(R"({"items":"x","sale_number":7,"created_at":{"a":1}})")
            << QStringList{"^*", "^Чек №: 7", "^Дата: {\"a\":1}"} + kHead +
                   QStringList{"-2", "ИТОГО: … null с", "Оплачено: … null с", "Статус: … null"} + kGreeting +
                   QStringList{"[7]"};
        // A missing name gives an empty first column. The discount "5" is text and -1 is not
        // positive, so neither is shown, and the bare 3 makes no row.
        QTest::newRow("item without a name, odd discount, not an object")
            << QByteArray(
                   R"({"items":[{"quantity":1,"discount_amount":"5"},3,{"name":"A","discount_amount":-1}]})")
            << QStringList{"^*", "^Чек №: null", "^Дата: null"} + kHead +
                   QStringList{" | 1 | null",     "A | null | null",    "-2",
                               "ИТОГО: … null с", "Оплачено: … null с", "Статус: … null"} +
                   kGreeting + QStringList{"[]"};
        // A record that is no object reads like one with no fields: headings and totals remain,
        // with null or empty values.
        QTest::newRow("not an object")
            << QByteArray("[1,2]")
            << QStringList{"^*", "^Чек №: null", "^Дата: null"} + kHead +
                   QStringList{"-2", "ИТОГО: … null с", "Оплачено: … null с", "Статус: … null"} + kGreeting +
                   QStringList{"[]"};
    }

    void saleReceipt() {
        // The record stays raw bytes until here, so number forms such as 2.0 and 1 reach the
        // builder as the parser reads them.
        QFETCH(QByteArray, record);
        QFETCH(QStringList, expected);
        QCOMPARE(render(saleReceiptDocument(Json::parse(record.toStdString()))), expected);
    }

    void returnReceipt_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("expected");
        // In a return the sub text is the SKU, not a discount, and row amounts carry the currency
        // sign, which sale rows leave out. The date is already in printed form and passes through
        // unchanged.
        QTest::newRow("full")
            << QByteArray(
                   R"({"company_name":"ОсОО Береке","sale_number":"S-000042","created_at":"15.12.2026 10:15",
                "client_name":"Айбек","items":[{"name":"Молоко","sku":"MLK-1","quantity":1.0,"total":"85.00"},
                {"name":"Хлеб","sku":null,"quantity":2,"total":70}],"refund_amount":"155.00","reason":"Брак"})")
            << QStringList{"^*ОсОО Береке", "^*ЧЕК ВОЗВРАТА", "^Чек продажи №: S-000042",
                           "^Дата возврата: 15.12.2026 10:15", "^Клиент: Айбек"} +
                   kHead +
                   QStringList{"Молоко / MLK-1 | 1.0 | 85.00 с", "Хлеб | 2 | 70 с", "-2",
                               "ИТОГО ВОЗВРАТ: … 155.00 с"};
        // The bare 7 makes no row. A numeric SKU is printed as 5, and a refund of 0.0 is printed
        // as a value, not treated as missing.
        QTest::newRow("nulls, no items, odd types")
            << QByteArray(
                   R"({"company_name":null,"client_name":null,"items":[7,{"sku":5}],"refund_amount":0.0})")
            << QStringList{"^*", "^*ЧЕК ВОЗВРАТА", "^Чек продажи №: null", "^Дата возврата: null"} + kHead +
                   QStringList{" / 5 | null | null с", "-2", "ИТОГО ВОЗВРАТ: … 0.0 с"};
        // Without an items field the table is just its head, followed by the closing rule and the
        // total.
        QTest::newRow("items absent")
            << QByteArray(R"({"sale_number":3})")
            << QStringList{"^*", "^*ЧЕК ВОЗВРАТА", "^Чек продажи №: 3", "^Дата возврата: null"} + kHead +
                   QStringList{"-2", "ИТОГО ВОЗВРАТ: … null с"};
    }

    void returnReceipt() {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, expected);
        QCOMPARE(render(returnReceiptDocument(Json::parse(record.toStdString()))), expected);
    }
};

QTEST_GUILESS_MAIN(TestReceiptDocument)
#include "tst_receipt_document.moc"
