// The cart's rules: merging, stock limits, steps, removal and the sale key.
#include "core/cart.h"

#include <QTest>
#include <QUuid>

#include <functional>

using namespace orvel;

namespace {

// A cart and the notices its operations gave.
struct Desk {
    // Each test row gets a fresh cart, so the notices below belong to that row's steps alone.
    Cart cart;
    QStringList notices;
    void note(const std::optional<QString>& n) {
        if (n) {
            notices.append(*n);
        }
    }
    // Adding, typing and stepping up go through note(), which keeps notices in the order they came
    // and skips an operation that gave none. Cart::stepDown and Cart::remove have no wrapper and
    // are called on the cart itself.
    void add(const Json& p) { note(cart.add(p)); }
    void qty(int i, double v) { note(cart.update(i, CartField::Quantity, v)); }
    void discount(int i, double v) { note(cart.update(i, CartField::Discount, v)); }
    void up(int i) { note(cart.stepUp(i)); }
    // Taken in line order, so one comparison checks the number of lines, their order and their
    // quantities.
    QList<double> quantities() const {
        QList<double> out;
        for (const CartLine& l : cart.lines()) {
            out.append(l.quantity);
        }
        return out;
    }
};

using Steps = std::function<void(Desk&)>;

// Sold by the piece, ten in stock. The null variant_id is part of what tells its line from
// milkLarge's.
Json milk() {
    return Json::parse(R"({"item_id":1,"variant_id":null,"name":"Молоко","price":85.0,"stock":10,"unit":"PCS",
        "is_product":true,"barcode":"4701000000019","sku":"MLK-1"})");
}
// Same item_id and price as milk(), so only the variant can keep the two apart.
Json milkLarge() {
    Json p = milk();
    p["variant_id"] = 7;
    return p;
}
// Stock in grams: 2.5 kg.
Json chicken() {
    return Json::parse(
        R"({"item_id":2,"variant_id":null,"name":"Курица","price":360.0,"stock":2500,"unit":"KG",
        "is_product":true,"barcode":"4702","sku":"KUR"})");
}
// Has no is_product, so its stock of 0 must not limit it; soldOut() has the same stock with
// is_product true.
Json service() {
    return Json::parse(R"({"item_id":3,"name":"Доставка","price":100.0,"stock":0})");
}
// A null stock means no limit, unlike the 0 of soldOut().
Json unlimited() {
    return Json::parse(
        R"({"item_id":4,"variant_id":null,"name":"Пакет","price":5.0,"stock":null,"is_product":true})");
}
Json soldOut() {
    return Json::parse(
        R"({"item_id":5,"variant_id":null,"name":"Какао","price":50.0,"stock":0,"is_product":true})");
}

} // namespace

// Lets a std::function travel in a data column. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Steps)

class TestCart : public QObject {
    Q_OBJECT

private slots:
    // A row holds the steps to run and the state expected afterwards. Values must be fed in the
    // order the columns are added here: steps, quantities, notices, total.
    void rules_data() {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QList<double>>("qty");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<double>("total");
        // The start of the stock notice. Rows append the quantity left, with one decimal for
        // pieces (10.0) and three for weight (2.500).
        const QString only = QStringLiteral("⚠️ Доступно только ");

        QTest::newRow("same piece twice merges") << Steps([](Desk& d) {
            d.add(milk());
            d.add(milk());
        }) << QList<double>{2.0} << QStringList{} << 170.0;
        // Both records have item_id 1, but variant null and variant 7 make two lines of 85.
        QTest::newRow("another variant is a new line") << Steps([](Desk& d) {
            d.add(milk());
            d.add(milkLarge());
        }) << QList<double>{1.0, 1.0} << QStringList{} << 170.0;
        // Two portions of the same goods stay two lines of 1 kg: 2 x 360 = 720.
        QTest::newRow("weight goods never merge") << Steps([](Desk& d) {
            d.add(chicken());
            d.add(chicken());
        }) << QList<double>{1.0, 1.0} << QStringList{}
                                                  << 720.0;
        QTest::newRow("stock null is no limit") << Steps([](Desk& d) {
            d.add(unlimited());
            d.qty(0, 500);
        }) << QList<double>{500.0} << QStringList{}
                                                << 2500.0;
        // The second add merges to 2 and the step up makes 3, although the record says stock 0.
        QTest::newRow("not a product: stock never compared") << Steps([](Desk& d) {
            d.add(service());
            d.add(service());
            d.up(0);
        }) << QList<double>{3.0} << QStringList{} << 300.0;
        QTest::newRow("piece typed over stock clamps") << Steps([](Desk& d) {
            d.add(milk());
            d.qty(0, 15);
        }) << QList<double>{10.0} << QStringList{only + "10.0 шт."}
                                                       << 850.0;
        // Stock is in grams and the quantity in kilograms, so 2500 limits the line to 2.5 and 3 is
        // cut to that: 2.5 x 360 = 900.
        QTest::newRow("weight typed over stock clamps in kg") << Steps([](Desk& d) {
            d.add(chicken());
            d.qty(0, 3);
        }) << QList<double>{2.5} << QStringList{only + "2.500 кг"}
                                                              << 900.0;
        // Exactly 2.5 kg equals the stock and must pass without a notice; only more than the stock
        // is clamped.
        QTest::newRow("weight up to the last gram is no clamp") << Steps([](Desk& d) {
            d.add(chicken());
            d.qty(0, 2.5);
            d.qty(0, 0.3);
        }) << QList<double>{0.3} << QStringList{} << 108.0;
        // The second add would make 11 of 10, so the line stays at 10 and the notice is given.
        QTest::newRow("adding beyond the whole stock keeps the quantity") << Steps([](Desk& d) {
            d.add(milk());
            d.qty(0, 10);
            d.add(milk());
        }) << QList<double>{10.0} << QStringList{only + "10.0 шт."} << 850.0;
        QTest::newRow("sold out: new line of 1, step up clamps to 0 and removes") << Steps([](Desk& d) {
            d.add(soldOut());
            // Adding a sold-out product still makes a line, without a notice. A failed QCOMPARE in
            // here leaves only the lambda; rules() goes on, with the failure already recorded.
            QCOMPARE(d.cart.size(), 1);
            d.up(0);
        }) << QList<double>{} << QStringList{only + "0.0 шт."} << 0.0;
        // The later line goes first, so index 0 still means the milk when it is removed.
        QTest::newRow("quantity 0 or negative removes") << Steps([](Desk& d) {
            d.add(milk());
            d.add(chicken());
            d.qty(1, -1);
            d.qty(0, 0);
        }) << QList<double>{} << QStringList{} << 0.0;
        // Pieces stay at 1 and weight at 0.1 kg, the lowest a step down leaves here: 85 + 0.1 x
        // 360 = 121.
        QTest::newRow("step down never removes") << Steps([](Desk& d) {
            d.add(milk());
            d.add(chicken());
            d.qty(1, 0.1);
            d.cart.stepDown(0);
            d.cart.stepDown(1);
        }) << QList<double>{1.0, 0.1} << QStringList{}
                                                 << 121.0;
        // Weight steps by 0.1 kg, and plain binary addition of 0.1 to 0.2 gives slightly more than
        // 0.3. The quantity has to come out as the decimal: 0.3, then 0.4, and 0.4 x 360 = 144.
        QTest::newRow("weight steps are exact decimals") << Steps([](Desk& d) {
            d.add(chicken());
            d.qty(0, 0.2);
            d.up(0);
            QCOMPARE(d.cart.at(0).quantity, 0.3);
            d.up(0);
        }) << QList<double>{0.4} << QStringList{} << 144.0;
        // The total is not held at zero: 85 - 200 = -115.
        QTest::newRow("discount above the amount gives a negative total") << Steps([](Desk& d) {
            d.add(milk());
            d.discount(0, 200);
        }) << QList<double>{1.0} << QStringList{} << -115.0;
        QTest::newRow("remove line") << Steps([](Desk& d) {
            d.add(milk());
            d.add(chicken());
            d.cart.remove(0);
        }) << QList<double>{1.0} << QStringList{}
                                     << 360.0;
        // With one line only index 0 exists; too high and negative indexes are ignored without a
        // notice.
        QTest::newRow("an index out of range changes nothing") << Steps([](Desk& d) {
            d.add(milk());
            d.qty(1, 5);
            d.up(-1);
            d.cart.stepDown(3);
            d.cart.remove(1);
        }) << QList<double>{1.0} << QStringList{} << 85.0;
        // What was scanned while a sale was on its way stays for the next one.
        QTest::newRow("keep unsent: the rest of a line, no discount") << Steps([](Desk& d) {
            d.add(milk());
            d.add(chicken());
            d.discount(0, 5);
            // Copied before the later adds, so it keeps what was sent: one milk with a discount of
            // 5, and one chicken.
            const QList<CartLine> sent = d.cart.lines();
            d.add(milk());
            d.add(unlimited());
            // Milk is now 2 with 1 sent, so 1 stays and its discount leaves with the sale. The
            // chicken was sent whole and goes, the new bag stays: 85 + 5 = 90.
            d.cart.keepUnsent(sent);
            QCOMPARE(d.cart.at(0).discount, 0.0);
        }) << QList<double>{1.0, 1.0} << QStringList{} << 90.0;
    }
    void rules() {
        QFETCH(Steps, steps);
        QFETCH(QList<double>, qty);
        QFETCH(QStringList, notices);
        QFETCH(double, total);
        Desk d;
        steps(d);
        QCOMPARE(d.quantities(), qty);
        QCOMPARE(d.notices, notices);
        QCOMPARE(d.cart.total(), total);
    }

    // A new line keeps the record as found; a record that is no object sells for nothing.
    void newLines_readTheRecord() {
        Cart cart;
        QVERIFY(!cart.add(chicken()));
        const CartLine& line = cart.at(0);
        // Compared as serialised text, so the kept record must match field for field.
        QCOMPARE(QByteArray::fromStdString(line.record.dump()), QByteArray::fromStdString(chicken().dump()));
        QCOMPARE(line.quantity, 1.0);
        QVERIFY(line.weight);
        QCOMPARE(line.amountText(), QStringLiteral("360.00"));

        Cart notAnObject;
        notAnObject.add(Json(3));
        QCOMPARE(notAnObject.total(), 0.0);
    }

    // What the journal keeps brings the same cart back, key included; a damaged line is left
    // out, and what is no snapshot gives an empty cart.
    void snapshot_bringsTheCartBack() {
        Cart cart;
        cart.add(milk());
        cart.add(milk());
        cart.add(chicken());
        cart.update(1, CartField::Quantity, 0.25);
        cart.update(0, CartField::Discount, 5);
        // Goes through text and back, as a stored snapshot would, so anything lost in serialising
        // shows up here.
        const Json saved = Json::parse(cart.snapshot().dump());
        Cart back = Cart::fromSnapshot(saved);
        QCOMPARE(back.saleKey(), cart.saleKey());
        QCOMPARE(back.total(), cart.total());
        QCOMPARE(QByteArray::fromStdString(back.items().dump()),
                 QByteArray::fromStdString(cart.items().dump()));
        QVERIFY(back.at(1).weight);
        // The restored lines follow the rules as before: the stock still limits them.
        QCOMPARE(back.update(1, CartField::Quantity, 9).value_or(QString()),
                 QStringLiteral("⚠️ Доступно только 2.500 кг"));
        // The restored milk line held 2 and still merges, which needs its item and variant to have
        // survived.
        back.add(milk());
        QCOMPARE(back.at(0).quantity, 3.0);

        // Three bad entries follow the two good ones: a quantity that is text, a quantity of 0 and
        // an entry that is no object. Only the first two lines may come back.
        Json damaged = saved;
        damaged["lines"].push_back(Json{{"record", milk()}, {"quantity", "x"}, {"discount", 0}});
        damaged["lines"].push_back(Json{{"record", milk()}, {"quantity", 0}, {"discount", 0}});
        damaged["lines"].push_back(5);
        QCOMPARE(Cart::fromSnapshot(damaged).size(), 2);
        // The last case has a key but no lines: the key must be dropped too, since an empty cart
        // has none.
        for (const Json& none : {Json("x"), Json::object(), Json{{"key", "k"}, {"lines", Json::array()}}}) {
            const Cart empty = Cart::fromSnapshot(none);
            QVERIFY(empty.isEmpty());
            QVERIFY(empty.saleKey().isEmpty());
        }
    }

    // The key is made with the first line, kept while lines stay, renewed on request and
    // gone when the cart is emptied.
    void saleKey() {
        Cart cart;
        QVERIFY(cart.saleKey().isEmpty());
        cart.add(milk());
        const QString first = cart.saleKey();
        // QUuid::fromString gives a null id for text it cannot parse, so this checks that the key
        // is a well-formed UUID.
        QVERIFY(!QUuid::fromString(first).isNull());
        cart.add(chicken());
        cart.update(0, CartField::Quantity, 3);
        QCOMPARE(cart.saleKey(), first);
        cart.renewKey();
        QVERIFY(!cart.saleKey().isEmpty() && cart.saleKey() != first);
        // Removing the chicken and then setting the milk to 0 empties the cart by both routes, and
        // the key goes with the last line.
        cart.remove(1);
        cart.update(0, CartField::Quantity, 0);
        QVERIFY(cart.saleKey().isEmpty());
        // Renewing on an empty cart must not create a key.
        cart.renewKey();
        QVERIFY(cart.saleKey().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCart)
#include "tst_cart.moc"
