// The sales desk's state without widgets, against the in-process HTTPS server.
#include "fixtures.h"
#include "screens/pos/pos_screen_state.h"
#include "services/till_journal.h"
#include "services/till_sender.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <functional>

using namespace orvel;
using namespace orvel::testing;

using Steps = std::function<void(PosScreenState&)>;
// QTest keeps table cells in QVariant, which takes only types known to the meta-type system, so
// without this line neither addColumn nor QFETCH compiles for a std::function. It has to stand at
// global scope, before the first use.
Q_DECLARE_METATYPE(Steps)

namespace {

const QByteArray kMetadataPath = "/api/cashier/metadata/";
const QByteArray kSearchPath = "/api/cashier/products/search/";
const QByteArray kSalePath = "/api/cashier/sales/create/";

// Stock 10 at 85.0 is what the expected numbers lean on: a full stock totals 850.0, and two units
// total 170.0.
Json milk() {
    return Json::parse(R"({"item_id":1,"variant_id":null,"name":"Молоко","price":85.0,"stock":10,"unit":"PCS",
        "is_product":true,"barcode":"4701000000019","sku":"MLK-1"})");
}
// Sold by weight, so the tests give it fractional quantities: 0.5 at 360.0 makes 180.0.
Json chicken() {
    return Json::parse(
        R"({"item_id":2,"variant_id":null,"name":"Курица","price":360.0,"stock":2500,"unit":"KG",
        "is_product":true,"barcode":"4702","sku":"KUR"})");
}
// A null stock means no limit, and there is no unit key at all, so the cart must cope with both.
Json unlimited() {
    return Json::parse(
        R"({"item_id":4,"variant_id":null,"name":"Пакет","price":5.0,"stock":null,"is_product":true})");
}
// Stock 0 is a real limit, unlike null: the very first unit is refused and no line appears.
Json soldOut() {
    return Json::parse(
        R"({"item_id":5,"variant_id":null,"name":"Какао","price":50.0,"stock":0,"is_product":true})");
}

// The dump has no spaces, so expected values are written as compact JSON. Comparing text rather
// than parsed values also pins the order of fields and number forms such as 1.0 against 1.
QByteArray js(const Json& j) {
    return QByteArray::fromStdString(j.dump());
}

// One number per line in cart order, so a single comparison shows both which lines are left and
// how many units each has.
QList<double> quantities(const PosScreenState& s) {
    QList<double> out;
    for (const CartLine& line : s.cart()) {
        out.append(line.quantity);
    }
    return out;
}

// Leaves a window of ms milliseconds in which a test can act on the desk while its request is
// still unanswered.
Answer slowly(const QByteArray& body, int ms) {
    Answer a;
    a.body = body;
    a.delay = std::chrono::milliseconds(ms);
    return a;
}

// For tests that destroy the desk first: the answer stays back without a time limit, and the test
// later asks lateAnswerCameBack whether it arrived. A fixed delay would make the order depend on
// timing.
Answer held(const QByteArray& body) {
    Answer a;
    a.body = body;
    a.held = true;
    return a;
}

// Warehouse 1 and account 10 are the defaults that sale bodies are checked against. Account 11 is
// there to be chosen by hand, and its balance is a string where the other is a number, so both
// forms must load.
QByteArray metadata() {
    return R"({"clients":[{"id":5,"name":"Айбек"}],"couriers":[{"id":8,"name":"Нурлан"}],
        "warehouses":[{"id":1,"is_default":true}],
        "accounts":[{"id":10,"name":"Касса","balance":0,"is_default":true},{"id":11,"name":"Банк","balance":"10.00"}]})";
}

} // namespace

// Every private slot is a test, and one ending in _data fills the table for the slot of the same
// name, which then runs once per row. Nothing is shared between rows, since each run builds its
// own Fixture.
class TestPosState : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are built from top to bottom and destroyed in reverse. The store's initialiser
        // uses dir, so dir must stay above it, and state must stay below the server and the store
        // it is given.
        TestServer server;
        QTemporaryDir dir;
        std::shared_ptr<SessionStore> store = makeTempStore(dir);
        std::unique_ptr<PosScreenState> state;
        QStringList notices;
        QList<Json> dialogs;
        QList<Json> receipts;

        // The desk is made in the body, when the three lists already exist to receive its signals.
        // The lambdas hold this, so a Fixture must not be copied or moved. The lists outlive a
        // reset of state, which is how the closing tests can still read them.
        Fixture() {
            state = std::make_unique<PosScreenState>(settingsFor(server), store);
            QObject::connect(state.get(), &PosScreenState::notice,
                             [this](const QString& t) { notices.append(t); });
            QObject::connect(state.get(), &PosScreenState::productSelectionRequested,
                             [this](const Json& p) { dialogs.append(p); });
            QObject::connect(state.get(), &PosScreenState::receiptRequested,
                             [this](const Json& r) { receipts.append(r); });
        }
        // The answer is set before the call, and the call has run to its end on return, so
        // defaults can be read at once. It must finish normally even for status 500, because a
        // failed load is told by a notice. A QVERIFY that fails in a helper leaves only the
        // helper, not the test.
        void loadMetadata(const QByteArray& body, int status = 200) {
            server.answerJson("GET", kMetadataPath, body, status);
            QVERIFY(runVoid(state->_loadMetadata()));
        }
        // Calls _checkout directly, past the checks of _checkoutWithValidation, and runs it to its
        // end. Tests with a TillSender still poll afterwards, since the sale's outcome may come
        // later than this return.
        void sell(const QString& method) { QVERIFY(runVoid(state->_checkout(method))); }
    };

private slots:
    // The desk's side of the cart's rules: a quantity field's edits, and the notices and
    // total it passes on.
    void cartEdits_data() {
        // The order of the columns is the order of the << values in each row, and QFETCH finds
        // them by name, so a renamed column must be renamed in cartEdits too.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QList<double>>("qty");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<double>("total");
        // The limit follows this prefix with one decimal, even for goods sold by the piece: "10.0
        // шт.".
        const QString only = QStringLiteral("⚠️ Доступно только ");
        // 15 is asked of a stock of 10, so the line gets 10 rather than staying at 1, and the
        // total is 10 x 85.0 = 850.0.
        QTest::newRow("typed over stock clamps with a notice") << Steps([](PosScreenState& s) {
            s._addToCart(milk());
            s._updateCartItem(0, CartField::Quantity, 15);
        }) << QList<double>{10.0} << QStringList{only + "10.0 шт."}
                                                               << 850.0;
        // The sold-out product never becomes a line, so stepUp(0) meets an empty cart and must do
        // nothing, not even give a notice. Setting milk to exactly 10 is allowed in silence; the
        // unit after it is refused. That leaves two notices, for limits 0.0 and 10.0.
        QTest::newRow("a refused unit only says so") << Steps([](PosScreenState& s) {
            s._addToCart(soldOut());
            s.stepUp(0);
            s._addToCart(milk());
            s._updateCartItem(0, CartField::Quantity, 10);
            s._addToCart(milk());
        }) << QList<double>{10.0} << QStringList{only + "0.0 шт.", only + "10.0 шт."}
                                                     << 850.0;
        // A 0 typed on the way to 0.5 keeps the line; only the end of editing removes it.
        QTest::newRow("editing 0 keeps the line") << Steps([](PosScreenState& s) {
            s._addToCart(chicken());
            s.quantityEdited(0, 0);
            s.quantityEdited(0, 0.5);
            s.quantityEditingFinished(0, "0.5");
        }) << QList<double>{0.5} << QStringList{} << 180.0;
        // The lines are ended from the last to the first, because removing one shifts the indexes
        // after it. "1,5" is not read as 1.5: text that is no number counts as 0, and so removes
        // the line.
        QTest::newRow("editing ends on 0, nothing or a comma: removed") << Steps([](PosScreenState& s) {
            s._addToCart(milk());
            s._addToCart(chicken());
            s._addToCart(unlimited());
            s.quantityEdited(2, 0);
            s.quantityEditingFinished(2, "0");
            s.quantityEditingFinished(1, "");
            s.quantityEditingFinished(0, "1,5");
        }) << QList<double>{} << QStringList{} << 0.0;
        // Milk goes from 2 to 1 and keeps its line, then index 1 is the chicken. One milk is left:
        // 85.0.
        QTest::newRow("step down, then remove") << Steps([](PosScreenState& s) {
            s._addToCart(milk());
            s._addToCart(milk());
            s._addToCart(chicken());
            s.stepDown(0);
            s.removeLine(1);
        }) << QList<double>{1.0} << QStringList{}
                                                << 85.0;
    }

    void cartEdits() {
        QFETCH(Steps, steps);
        QFETCH(QList<double>, qty);
        QFETCH(QStringList, notices);
        QFETCH(double, total);
        Fixture f;
        // Attached before the steps run, or their signals would be missed. Only the presence of a
        // signal is checked, not the number, so the desk may report several changes for one edit.
        QSignalSpy changed(f.state.get(), &PosScreenState::changed);
        steps(*f.state);
        QCOMPARE(quantities(*f.state), qty);
        QCOMPARE(f.notices, notices);
        QCOMPARE(f.state->total(), total);
        QVERIFY(!changed.isEmpty());
    }

    // A record with unexpected types still sells: numeric strings read as numbers,
    // a stock that is no number sets no limit.
    void oddTypes_stillSell() {
        Fixture f;
        const Json odd = Json::parse(
            R"({"item_id":"7","name":5,"price":"85.50","stock":"x","is_product":true,"unit":null})");
        f.state->_addToCart(odd);
        f.state->_addToCart(odd);
        // 50 would be cut back if the stock "x" were taken as a number. The total is 50 x 85.5 =
        // 4275.0.
        f.state->_updateCartItem(0, CartField::Quantity, 50);
        QCOMPARE(f.state->total(), 4275.0);
        QCOMPARE(f.notices, QStringList{});
        // The price leaves as the number it was read as, 85.5, while item_id goes back to the
        // server just as it came, as the string "7".
        QCOMPARE(
            js(f.state->buildSaleRequest("CASH").at("items")),
            QByteArray(R"([{"item_id":"7","variant_id":null,"quantity":50.0,"price":85.5,"discount":0.0}])"));
    }

    void change_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isShort");
        // Each row is measured against one milk at 85.0: 100 received gives 15.00 back.
        QTest::newRow("more") << "100"
                              << "15.00" << false;
        QTest::newRow("exact") << "85"
                               << "0.00" << false;
        // 35 are missing, yet the text stays at 0.00 and never goes negative; only the flag tells
        // a short payment from an exact one.
        QTest::newRow("less") << "50"
                              << "0.00" << true;
        // A comma makes the text unreadable, so it counts as 0 received and not as 1.5, which here
        // means short of the whole 85.0.
        QTest::newRow("unreadable is 0") << "1,5"
                                         << "0.00" << true;
    }

    void change() {
        QFETCH(QString, received);
        QFETCH(QString, text);
        QFETCH(bool, isShort);
        Fixture f;
        f.state->_addToCart(milk());
        f.state->setReceivedText(received);
        QCOMPARE(f.state->changeText(), text);
        QCOMPARE(f.state->changeIsShort(), isShort);
    }

    void metadataDefaults_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("warehouse");
        QTest::addColumn<int>("clients");
        QTest::addColumn<QString>("notice");
        // What js gives for an id that was never chosen: the JSON null as text, not an empty array
        // of bytes.
        const QByteArray none = "null";
        // Only the beginning is fixed. The words after "TypeError: " are left open, so the cause
        // may be reworded without touching the table.
        const QString failed = QStringLiteral("Ошибка загрузки метаданных: TypeError: ");
        QTest::newRow("empty record") << QByteArray("{}") << none << none << 0 << QString();
        QTest::newRow("nulls are empty lists")
            << QByteArray(R"({"clients":null,"accounts":null})") << none << none << 0 << QString();
        // Account 2 wins over 3 because it comes first among the marked ones, and warehouse 6 wins
        // over 4 because a mark beats the position in the list.
        QTest::newRow("first of two marked")
            << QByteArray(R"({"accounts":[{"id":1},{"id":2,"is_default":true},{"id":3,"is_default":true}],
                 "warehouses":[{"id":4},{"id":6,"is_default":true}]})")
            << QByteArray("2") << QByteArray("6") << 0 << QString();
        QTest::newRow("none marked: the first")
            << QByteArray(R"({"accounts":[{"id":1},{"id":2}],"warehouses":[{"id":4}]})") << QByteArray("1")
            << QByteArray("4") << 0 << QString();
        // Neither the number 1 nor the string "true" is a mark, so this falls back to the first
        // account. The second row value shows no warehouse, as the record has none.
        QTest::newRow("only the boolean true counts")
            << QByteArray(R"({"accounts":[{"id":1,"is_default":1},{"id":2,"is_default":"true"}]})")
            << QByteArray("1") << none << 0 << QString();
        // Loading is not all or nothing. The one client is already stored when the accounts fail,
        // but no default has been chosen yet, so even the good warehouse 4 is not picked.
        QTest::newRow("accounts not a list: earlier lists kept")
            << QByteArray(R"({"clients":[{"id":5,"name":"А"}],"warehouses":[{"id":4}],"accounts":"x"})")
            << none << none << 1 << failed;
        // The account is chosen before the warehouse, so the failure on "w1" comes too late to
        // undo account 1.
        QTest::newRow("default warehouse id not an integer: account kept")
            << QByteArray(R"({"accounts":[{"id":1}],"warehouses":[{"id":"w1","is_default":true}]})")
            << QByteArray("1") << none << 0 << failed;
    }

    void metadataDefaults() {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, warehouse);
        QFETCH(int, clients);
        QFETCH(QString, notice);
        Fixture f;
        f.loadMetadata(record);
        QCOMPARE(js(f.state->selectedAccount()), account);
        QCOMPARE(js(f.state->defaultWarehouse()), warehouse);
        QCOMPARE(int(f.state->clients().size()), clients);
        if (notice.isEmpty()) {
            QCOMPARE(f.notices, QStringList{});
        } else {
            QCOMPARE(f.notices.size(), 1);
            QVERIFY2(f.notices[0].startsWith(notice), qPrintable(f.notices[0]));
        }
    }

    // Without metadata all four ids are null, and a sale body can still be built from the cart, so
    // a failed load does not stop the desk from selling.
    void metadataRefused_showsNoticeAndSalesStillGo() {
        Fixture f;
        f.loadMetadata(R"({"detail":"x"})", 500);
        QCOMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices[0].startsWith(QStringLiteral("Ошибка загрузки метаданных: Exception: ")),
                 qPrintable(f.notices[0]));
        f.state->_addToCart(milk());
        QVERIFY(
            js(f.state->buildSaleRequest("CASH"))
                .startsWith(R"({"client_id":null,"courier_id":null,"warehouse_id":null,"account_id":null,)"));
    }

    void saleRequest_data() {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QByteArray>("body");
        // The cart that saleRequest fills, as it must look on the wire. Lines follow the order in
        // which they were added, and a discount belongs to its own line.
        const QByteArray items =
            R"("items":[{"item_id":1,"variant_id":null,"quantity":1.0,"price":85.0,"discount":0.0},)"
            R"({"item_id":2,"variant_id":null,"quantity":0.25,"price":360.0,"discount":10.5}]})";
        QTest::newRow("paid cash")
            << Steps([](PosScreenState& s) { s._checkoutWithValidation(); })
            << (R"({"client_id":null,"courier_id":null,"warehouse_id":1,"account_id":10,)"
                R"("payment_status":"PAID","payment_method":"CASH",)" +
                items);
        // The selections are made after the metadata has set its defaults, so account 11 has to
        // replace 10 in the body, while warehouse 1 remains the default.
        QTest::newRow("paid card, another account")
            << Steps([](PosScreenState& s) {
                   s.setPaymentMethod("CARD");
                   s.setSelectedAccount(11);
                   s.setSelectedCourier(8);
                   s._checkoutWithValidation();
               })
            << (R"({"client_id":null,"courier_id":8,"warehouse_id":1,"account_id":11,)"
                R"("payment_status":"PAID","payment_method":"CARD",)" +
                items);
        // The body says CASH although CARD was chosen first: going over to DEBT puts the method
        // back. The order of these two calls is the point of the row.
        QTest::newRow("debt after choosing card")
            << Steps([](PosScreenState& s) {
                   s.setPaymentMethod("CARD");
                   s.setPaymentStatus("DEBT");
                   s.setSelectedClient(5);
                   s._checkoutWithValidation();
               })
            << (R"({"client_id":5,"courier_id":null,"warehouse_id":1,"account_id":10,)"
                R"("payment_status":"DEBT","payment_method":"CASH",)" +
                items);
    }

    void saleRequest() {
        QFETCH(Steps, steps);
        QFETCH(QByteArray, body);
        Fixture f;
        // Loaded before the steps, since the expected bodies carry the default warehouse and
        // account from it.
        f.loadMetadata(metadata());
        f.server.answerJson("POST", kSalePath, R"({"receipt":{"sale_number":"S-1"}})");
        f.state->_addToCart(milk());
        f.state->_addToCart(chicken());
        f.state->_updateCartItem(1, CartField::Quantity, 0.25);
        f.state->_updateCartItem(1, CartField::Discount, 10.5);
        steps(*f.state);
        // The steps only start the sale. This wait works because busy is already true when the
        // checkout call returns; if it were set later, the loop could end before anything was
        // sent.
        QTRY_COMPARE(f.state->busy(), false);
        const auto sent = f.server.requestsTo(kSalePath);
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].body, body);
    }

    void success_resetsSelectionsAndKeepsPaymentSettings() {
        Fixture f;
        f.loadMetadata(metadata());
        f.server.answerJson("POST", kSalePath, R"({"id":1,"receipt":{"sale_number":"S-000001"}})");
        f.state->_addToCart(milk());
        f.state->setReceivedText("100");
        f.state->setPaymentMethod("CARD");
        f.state->setSelectedAccount(11);
        f.state->setPaymentStatus("DEBT");
        f.state->setSelectedClient(5);
        f.state->setSelectedCourier(8);
        QSignalSpy busy(f.state.get(), &PosScreenState::changed);
        // The method passed here differs from the chosen CARD on purpose: the argument serves this
        // sale and must not overwrite the setting checked below.
        f.sell("CASH");
        QVERIFY(f.state->cart().isEmpty());
        QCOMPARE(f.state->total(), 0.0);
        QCOMPARE(js(f.state->selectedClient()), QByteArray("null"));
        QCOMPARE(js(f.state->selectedCourier()), QByteArray("null"));
        // The client has just been cleared, and a debt without a client is refused, so the status
        // has to go back to PAID for the next sale.
        QCOMPARE(f.state->paymentStatus(), QStringLiteral("PAID"));
        QCOMPARE(f.state->paymentMethod(), QStringLiteral("CARD"));
        QCOMPARE(js(f.state->selectedAccount()), QByteArray("11"));
        QCOMPARE(js(f.state->defaultWarehouse()), QByteArray("1"));
        // The received text is not cleared by a sale. With the cart empty the total is 0, so all
        // of the 100 shows as change.
        QCOMPARE(f.state->changeText(), QStringLiteral("100.00"));
        QCOMPARE(f.notices, QStringList{QStringLiteral("Чек успешно пробит!")});
        QCOMPARE(f.receipts.size(), 1);
        // The signal carries the inner receipt object and not the whole answer, so sale_number is
        // found at its top level.
        QCOMPARE(js(f.receipts[0].at("sale_number")), QByteArray(R"("S-000001")"));
        QVERIFY(!f.state->busy());
    }

    // The server accepted the sale in both rows, so a missing or malformed receipt costs only the
    // receipt: the cart is still emptied and the cashier still told of success.
    void success_withoutReceiptObject_onlyNotice_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no receipt") << QByteArray(R"({"id":1})");
        QTest::newRow("receipt not an object") << QByteArray(R"({"receipt":"S-1"})");
    }

    void success_withoutReceiptObject_onlyNotice() {
        QFETCH(QByteArray, answer);
        Fixture f;
        f.server.answerJson("POST", kSalePath, answer);
        f.state->_addToCart(milk());
        f.sell("CASH");
        QVERIFY(f.state->cart().isEmpty());
        QCOMPARE(f.notices, QStringList{QStringLiteral("Чек успешно пробит!")});
        QVERIFY(f.receipts.isEmpty());
    }

    void debtWithoutClient_noticeAndNoRequest() {
        Fixture f;
        f.state->_addToCart(milk());
        f.state->setPaymentStatus("DEBT");
        f.state->_checkoutWithValidation();
        QCOMPARE(f.notices, QStringList{QStringLiteral("Выберите клиента для продажи в долг!")});
        QVERIFY(!f.state->busy());
        // That nothing was sent can't be polled for, as a QTRY check would pass at once. The pause
        // gives a stray request time to reach the server.
        QTest::qWait(100);
        QVERIFY(f.server.requestsTo(kSalePath).empty());
    }

    void emptyCart_payDoesNothing() {
        Fixture f;
        f.state->_checkoutWithValidation();
        QTest::qWait(100);
        // Looks at every path, not only the sale's, so opening a desk must not send anything by
        // itself either.
        QVERIFY(f.server.requests().empty());
        QVERIFY(f.notices.isEmpty());
    }

    void refusedSale_keepsCartAndSelections() {
        Fixture f;
        f.server.answerJson("POST", kSalePath, R"({"detail":"Недостаточно товара"})", 400);
        f.state->_addToCart(milk());
        // No metadata was loaded here: an id is taken as chosen without being looked up in the
        // list of clients.
        f.state->setSelectedClient(5);
        f.sell("CASH");
        QCOMPARE(quantities(*f.state), QList<double>{1.0});
        QCOMPARE(js(f.state->selectedClient()), QByteArray("5"));
        QCOMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices[0].startsWith(QStringLiteral("Ошибка при пробитии: Exception: ")),
                 qPrintable(f.notices[0]));
        QVERIFY(f.notices[0].contains(QStringLiteral("Недостаточно товара")));
        QVERIFY(!f.state->busy());
    }

    // What is scanned while a sale is on its way belongs to the next sale.
    void linesAddedWhileSending_areKept() {
        Fixture f;
        // The 400 ms are the window for the two additions below, which must land before the answer
        // does.
        f.server.answer("POST", kSalePath, slowly(R"({"receipt":{}})", 400));
        f.state->_addToCart(milk());
        f.state->_addToCart(chicken());
        auto sale = f.state->_checkout("CASH");
        QVERIFY(f.state->busy());
        f.state->_addToCart(unlimited());
        f.state->_addToCart(milk()); // one more onto a line that went out
        QTRY_VERIFY(!f.state->busy());
        // Success takes off what was sent and does not clear the cart. Milk: 2 in the cart less 1
        // sent leaves 1. Chicken: 1 less 1 leaves no line. The bag was not sent and stays. The
        // total is 85.0 + 5.0 = 90.0.
        QCOMPARE(f.state->cart().size(), 2);
        QCOMPARE(js(f.state->cart()[0].record.at("name")), QByteArray(R"("Молоко")"));
        QCOMPARE(quantities(*f.state), (QList<double>{1.0, 1.0}));
        QCOMPARE(f.state->total(), 90.0);
        // The body was fixed when the sale started, so it has the two lines of that moment and not
        // the bag added later.
        const Json sent = Json::parse(f.server.requestsTo(kSalePath)[0].body.toStdString());
        QCOMPARE(sent.at("items").size(), size_t(2));
    }

    // A lost answer leaves the key, so the second press is the same sale to the server.
    void saleKey_keptAcrossFailures_renewedAfterSuccessOrEmptying() {
        Fixture f;
        // The key comes with the first line and goes with the last, so an empty cart has none.
        QVERIFY(f.state->saleKey().isEmpty());
        f.state->_addToCart(milk());
        const QString first = f.state->saleKey();
        QVERIFY(!QUuid::fromString(first).isNull());
        // From the desk's side a dropped connection leaves open whether the server booked the
        // sale, which is why key and cart must both survive it.
        Answer dropped;
        dropped.dropConnection = true;
        f.server.answer("POST", kSalePath, dropped);
        f.sell("CASH");
        QCOMPARE(f.notices.size(), 1);
        QCOMPARE(quantities(*f.state), QList<double>{1.0});
        // Without a journal the cart may still be changed after a failure, and a further unit does
        // not renew the key.
        f.state->_addToCart(milk());
        QCOMPARE(f.state->saleKey(), first);

        f.server.answerJson("POST", kSalePath, R"({"receipt":{}})");
        f.sell("CASH");
        const auto sent = f.server.requestsTo(kSalePath);
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].headers.value("idempotency-key"), first.toLatin1());
        QCOMPARE(sent[1].headers.value("idempotency-key"), first.toLatin1());
        QVERIFY(f.state->cart().isEmpty());
        QVERIFY(f.state->saleKey().isEmpty());

        f.state->_addToCart(milk());
        const QString next = f.state->saleKey();
        QVERIFY(!next.isEmpty() && next != first);
        f.state->removeLine(0); // emptied by hand: whatever comes next is another sale
        QVERIFY(f.state->saleKey().isEmpty());
        f.state->_addToCart(milk());
        // Even the same product makes a new key once the cart has been empty, so two equal sales
        // in a row are never taken for one.
        QVERIFY(f.state->saleKey() != next);
    }

    // The open cart outlives the desk: kept in the journal on every change, put back (with
    // its key and selections, and a word to the cashier) when the desk opens again, and gone
    // from the journal once sold.
    void journal_keepsTheOpenCartUntilSold() {
        // The journal and its directory live outside both fixtures, so they outlast the first
        // desk, which is destroyed at the end of the inner block.
        QTemporaryDir dir;
        auto opened = TillJournal::open(dir.filePath(QStringLiteral("till.journal")));
        QVERIFY(opened.journal);
        TillJournal* journal = opened.journal.get();
        QString key;
        {
            Fixture f;
            f.state->useJournal(journal);
            // Attaching a journal with no open cart in it is silent; the notice is only for a cart
            // that was put back.
            QVERIFY(f.notices.isEmpty());
            f.state->_addToCart(milk());
            f.state->_addToCart(milk());
            f.state->_addToCart(chicken());
            f.state->setSelectedClient(5);
            f.state->setSelectedAccount(11);
            f.state->setReceivedText("500");
            f.state->setPaymentStatus("DEBT");
            key = f.state->saleKey();
            // Saving may lag behind the edits, so the desk must not close yet. DEBT was the last
            // thing set, and finding it in the saved cart shows that the newest state has been
            // written.
            QTRY_VERIFY(journal->cart().has_value() && journal->cart()->contains("DEBT"));
        }
        Fixture f;
        f.server.answerJson("POST", kSalePath, R"({"receipt":{"sale_number":"S-1"}})");
        // The restored text is signalled from within useJournal, so a spy attached after that call
        // would see nothing.
        QSignalSpy received(f.state.get(), &PosScreenState::receivedTextRestored);
        f.state->useJournal(journal);
        // value() gives an empty default when no signal came, so a missing signal shows as a
        // failed comparison and not as a read past the end.
        QCOMPARE(received.value(0).value(0).toString(), QStringLiteral("500"));
        QCOMPARE(f.state->receivedAmount(), 500.0);
        f.loadMetadata(metadata()); // the account put back stays chosen over the default
        QCOMPARE(js(f.state->selectedAccount()), QByteArray("11"));
        QCOMPARE(quantities(*f.state), (QList<double>{2.0, 1.0}));
        QCOMPARE(f.state->saleKey(), key);
        QCOMPARE(js(f.state->selectedClient()), QByteArray("5"));
        QCOMPARE(f.state->paymentStatus(), QStringLiteral("DEBT"));
        // The number in the notice counts lines and not units: two lines here, though they hold
        // three units.
        QCOMPARE(f.notices, QStringList{QStringLiteral("Восстановлена незавершённая продажа: 2 поз.")});
        f.sell("CASH");
        QCOMPARE(f.server.requestsTo(kSalePath).at(0).headers.value("idempotency-key"), key.toLatin1());
        QVERIFY(f.state->cart().isEmpty());
        QTRY_VERIFY(!journal->cart().has_value());
    }

    // The answer to a sale is lost. The desk holds that sale as it went: no edit, and no press
    // sends another under its key. Sending again sends the same body with the same key; putting
    // it aside frees the desk while the sale waits in the journal, and it goes before the next.
    void lostAnswer_theSaleIsHeldAsItWent() {
        QTemporaryDir dir;
        auto journal = TillJournal::open(dir.filePath(QStringLiteral("till.journal"))).journal;
        Fixture f;
        TillSender sender(journal.get(), settingsFor(f.server), f.store);
        // An hour in milliseconds, so the sender makes no retry of its own during the test, and
        // each request counted below follows from a step of the test.
        sender.setRetryDelay(3600 * 1000);
        f.state->useJournal(journal.get(), &sender);
        QSignalSpy doubts(f.state.get(), &PosScreenState::doubtRaised);
        Answer lost;
        lost.dropConnection = true;
        // i counts sale requests in order of arrival: 0 is lost and 1 is its resend; 2 is lost and
        // put aside, 3 is that sale sent again; 4 is the chicken; 5 is the one refused at the end.
        // An index not yet reached throws.
        const auto keyOf = [&](size_t i) {
            return f.server.requestsTo(kSalePath).at(i).headers.value("idempotency-key");
        };
        const auto bodyOf = [&](size_t i) { return f.server.requestsTo(kSalePath).at(i).body; };

        f.server.answer("POST", kSalePath, lost);
        f.state->_addToCart(milk());
        f.state->_addToCart(milk());
        f.sell("CASH");
        QTRY_VERIFY(f.state->inDoubt());
        QCOMPARE(doubts.size(), 1);
        QCOMPARE(f.state->doubtTotal(), 170.0);
        // While the sale is in doubt these edits are dropped: the line stays at 2 milk and no
        // chicken appears. The press after them sends nothing and only raises the doubt a second
        // time.
        f.state->_addToCart(chicken());
        f.state->stepUp(0);
        f.state->removeLine(0);
        f.state->_checkoutWithValidation();
        QCOMPARE(quantities(*f.state), (QList<double>{2.0}));
        QCOMPARE(doubts.size(), 2); // the press asks again
        QCOMPARE(f.server.requestsTo(kSalePath).size(), size_t(1));
        // The sale is held in one place at a time. If the open cart kept its lines as well, a
        // reopened desk would offer for sale what may already be booked.
        QCOMPARE(journal->waiting().size(), size_t(1));
        QVERIFY(!journal->cart()); // its lines are in the entry, not in the open cart

        f.server.answerJson("POST", kSalePath, R"({"receipt":{"sale_number":"S-1"}})");
        f.state->resendInDoubt();
        QTRY_COMPARE(f.receipts.size(), 1);
        QVERIFY(!f.state->inDoubt());
        QVERIFY(f.state->cart().isEmpty());
        // The same key lets the server recognise the sale if it did book it the first time, and
        // the same body keeps the two requests one sale.
        QCOMPARE(keyOf(1), keyOf(0));
        QCOMPARE(bodyOf(1), bodyOf(0));
        // A booked sale stays among the entries and only changes its state; it no longer counts as
        // waiting.
        QCOMPARE(journal->entries().back().state, TillJournal::State::Booked);

        f.server.answer("POST", kSalePath, lost);
        f.state->_addToCart(milk());
        f.sell("CASH");
        QTRY_VERIFY(f.state->inDoubt());
        f.state->putInDoubtAside();
        QVERIFY(!f.state->inDoubt() && !f.state->busy());
        QVERIFY(f.state->cart().isEmpty());
        // The desk is free at once, but the sale is not dropped: it stays with the sender until it
        // can go.
        QCOMPARE(sender.waitingCount(), 1);
        f.server.answerJson("POST", kSalePath, R"({"receipt":{"sale_number":"S-3"}})");
        f.state->_addToCart(chicken());
        f.sell("CASH");
        QTRY_COMPARE(f.receipts.size(), 2);
        // Two for the first sale, two for the one put aside and one for the chicken. The press for
        // the chicken sent the waiting sale first, as request 3.
        QCOMPARE(f.server.requestsTo(kSalePath).size(), size_t(5));
        QCOMPARE(keyOf(3), keyOf(2));
        QCOMPARE(bodyOf(3), bodyOf(2));
        QVERIFY(keyOf(4) != keyOf(2) && keyOf(4) != keyOf(0));
        QVERIFY(bodyOf(4).contains("\"item_id\":2"));
        QCOMPARE(sender.waitingCount(), 0);

        // Refused at the desk: nothing was booked, so the cart stays to be mended, the entry
        // goes, and the next press is another sale under another key.
        f.server.answerJson("POST", kSalePath, R"({"error":"Недостаточно товара"})", 400);
        f.state->_addToCart(milk());
        f.sell("CASH");
        QTRY_VERIFY(f.notices.last().startsWith(QStringLiteral("Ошибка при пробитии: ")));
        QVERIFY(f.notices.last().contains(QStringLiteral("Недостаточно товара")));
        QVERIFY(!f.state->inDoubt() && !f.state->busy());
        QCOMPARE(quantities(*f.state), (QList<double>{1.0}));
        // The first sale, the one put aside and the chicken. The refused sale had an entry while
        // it was on its way, and that entry is gone.
        QCOMPARE(journal->entries().size(), size_t(3));
        QVERIFY(f.state->saleKey().toLatin1() != keyOf(5));
        // With its entry gone, the cart is saved as the open cart again, so it would survive a
        // closing of the desk.
        QTRY_VERIFY(journal->cart().has_value());
    }

    void closedWhileSending_nothingApplied() {
        // Makes any warning fail the test, so a late answer that is handled wrongly can't pass
        // unnoticed by merely printing something.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Fixture f;
        f.server.answer("POST", kSalePath, held(R"({"receipt":{}})"));
        f.state->_addToCart(milk());
        auto sale = f.state->_checkout("CASH");
        // The desk may close only after the request has reached the server; otherwise there would
        // be no answer to come back late.
        QTRY_COMPARE(f.server.requestsTo(kSalePath).size(), size_t(1));
        f.state.reset();
        // The answer came back to a closed desk, which ran to its end and showed nothing.
        QVERIFY(lateAnswerCameBack(f.server, kSalePath));
        // The call has to finish although its desk is gone, and not stay suspended for ever.
        QVERIFY(sale.isReady());
        QVERIFY(f.notices.isEmpty());
        QVERIFY(f.receipts.isEmpty());
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QString>("textAfter");
        // Two products with different barcodes and skus, so that a text can equal a field of one,
        // or of neither.
        const QByteArray two = R"({"products":[{"item_id":1,"name":"A","barcode":"470","sku":"X"},)"
                               R"({"item_id":2,"name":"B","barcode":"471","sku":"YY-2"}]})";
        // A single result is taken without any exact match, which is what makes searching by name
        // work.
        QTest::newRow("one product, other barcode: added")
            << "молоко" << QByteArray(R"({"products":[{"item_id":1,"name":"A","barcode":"9"}]})")
            << QStringList{"A"} << 0 << QStringList{} << QString();
        QTest::newRow("sku equals: that one, no dialog")
            << "YY-2" << two << QStringList{"B"} << 0 << QStringList{} << QString();
        QTest::newRow("shared barcode: the first")
            << "470"
            << QByteArray(
                   R"({"products":[{"item_id":1,"name":"A","barcode":"470"},{"item_id":2,"name":"B","barcode":"470"}]})")
            << QStringList{"A"} << 0 << QStringList{} << QString();
        // The JSON number 470 is not the text "470". With no exact match among several products
        // the dialog opens and the text stays. The second product has no barcode key, which must
        // not count as an error.
        QTest::newRow("numeric barcode never matches")
            << "470"
            << QByteArray(R"({"products":[{"item_id":1,"name":"A","barcode":470},{"item_id":2,"name":"B"}]})")
            << QStringList{} << 1 << QStringList{} << QStringLiteral("470");
        // The text is compared as typed, so the blank at the end spoils the match with barcode
        // 470; it also goes to the server untrimmed.
        QTest::newRow("trailing blank: no exact match")
            << "470 " << two << QStringList{} << 1 << QStringList{} << QStringLiteral("470 ");
        QTest::newRow("nothing found") << "zzz" << QByteArray(R"({"products":[]})") << QStringList{} << 0
                                       << QStringList{"Товар не найден"} << QStringLiteral("zzz");
    }

    void search() {
        QFETCH(QString, text);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, added);
        QFETCH(int, dialogs);
        QFETCH(QStringList, notices);
        QFETCH(QString, textAfter);
        Fixture f;
        f.server.answerJson("GET", kSearchPath, answer);
        QSignalSpy reset(f.state.get(), &PosScreenState::searchTextReset);
        f.state->searchEdited(text);
        // The wait for the request comes first, because callsRunning is also 0 before a search has
        // begun.
        QTRY_COMPARE(f.server.requestsTo(kSearchPath).size(), size_t(1));
        QTRY_COMPARE(f.state->callsRunning(), 0);
        QStringList names;
        for (const CartLine& l : f.state->cart()) {
            names.append(QString::fromStdString(l.record.at("name").get<std::string>()));
        }
        QCOMPARE(names, added);
        QCOMPARE(f.dialogs.size(), dialogs);
        QCOMPARE(f.notices, notices);
        QCOMPARE(f.state->searchText(), textAfter);
        // The field is reset once when a product goes into the cart. When a dialog opens or
        // nothing is found, the cashier's text must stay.
        QCOMPARE(reset.size(), added.isEmpty() ? 0 : 1);
        QCOMPARE(f.server.requestsTo(kSearchPath)[0].query, text);
    }

    void search_shortTextOnlyOnEnter() {
        Fixture f;
        f.server.answerJson("GET", kSearchPath, R"({"products":[]})");
        f.state->searchEdited("4");
        f.state->searchEdited("47");
        // One or two characters start no search while typing, and neither do blanks.
        f.state->searchEdited("  ");
        QTest::qWait(150);
        QVERIFY(f.server.requests().empty());
        // The field held blanks last, so the text is set again. Enter then searches for it in
        // spite of its length.
        f.state->searchEdited("47");
        f.state->searchSubmitted();
        QTRY_COMPARE(f.server.requestsTo(kSearchPath).size(), size_t(1));
    }

    // A search that fails is written to the console; while the cashier types, that is all.
    // A scan's Enter, or the cashier's, that fails is also told on the desk.
    void search_failures_quietWhileTyping_toldOnEnter_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        // The body is an empty object, so the words "Product not found" don't come from the
        // server's answer.
        QTest::newRow("refused") << 404 << QByteArray("{}") << "Exception: Product not found";
        QTest::newRow("no products key")
            << 200 << QByteArray("{}") << R"(TypeError: the search answer has no list "products")";
        QTest::newRow("product not an object")
            << 200 << QByteArray(R"({"products":[1]})")
            << "TypeError: a product of the search answer is not an object";
    }

    void search_failures_quietWhileTyping_toldOnEnter() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        Fixture f;
        f.server.answerJson("GET", kSearchPath, answer, status);
        // Anchored at the start, with the failure escaped so that its characters are matched
        // literally and not as a pattern.
        const QRegularExpression line(QStringLiteral("^Search error: ") +
                                      QRegularExpression::escape(failure));
        // Must be set before the search. It swallows one matching warning, and the test fails if
        // none comes, so it also proves that the console line was written. That is why it is
        // repeated for the second search.
        QTest::ignoreMessage(QtWarningMsg, line);
        f.state->searchEdited("молоко");
        QTRY_COMPARE(f.server.requestsTo(kSearchPath).size(), size_t(1));
        QTRY_COMPARE(f.state->callsRunning(), 0);
        QVERIFY(f.state->cart().isEmpty());
        QVERIFY(f.notices.isEmpty());
        QCOMPARE(f.state->searchText(), QStringLiteral("молоко"));

        QTest::ignoreMessage(QtWarningMsg, line);
        // The failed search left the text in the field, so Enter repeats the same search and no
        // edit is needed.
        f.state->searchSubmitted();
        QTRY_COMPARE(f.state->callsRunning(), 0);
        QCOMPARE(f.notices, QStringList{QStringLiteral("Ошибка поиска: ") + failure});
        QVERIFY(f.state->cart().isEmpty());
        QCOMPARE(f.state->searchText(), QStringLiteral("молоко"));
    }

    // A scanner types every digit and then Enter: twelve searches, one unit.
    void scan_addsOneUnit() {
        Fixture f;
        f.server.answerJson("GET", kSearchPath,
                            QByteArray(R"({"products":[)") + QByteArray::fromStdString(milk().dump()) + "]}");
        const QString code = QStringLiteral("4701000000019");
        for (int i = 1; i <= code.size(); ++i) {
            f.state->searchEdited(code.left(i));
        }
        f.state->searchSubmitted();
        // The code has 13 digits. The beginnings of 3 to 13 digits make 11 searches, those of 1
        // and 2 digits make none, and Enter adds one: 12.
        QTRY_COMPARE(f.server.requestsTo(kSearchPath).size(), size_t(12));
        QTRY_COMPARE(f.state->callsRunning(), 0);
        // Each of the 12 answers holds the one product, and a single result is normally added.
        // Only one may count, or a scan would sell up to 12 units.
        QCOMPARE(quantities(*f.state), QList<double>{1.0});
        QVERIFY(f.dialogs.isEmpty());
        QVERIFY(f.notices.isEmpty());
        QCOMPARE(f.state->searchText(), QString());
    }

    // A slow scanner: the answer for a beginning of the code comes while the field still holds
    // it ("not found"), then the whole code is found, and the notice is taken back. A product
    // found for another text leaves an earlier "not found" alone.
    void scanFound_takesBackNotFoundForItsBeginning() {
        Fixture f;
        QStringList withdrawn;
        QObject::connect(f.state.get(), &PosScreenState::noticeWithdrawn,
                         [&withdrawn](const QString& t) { withdrawn.append(t); });
        const QByteArray found =
            QByteArray(R"({"products":[)") + QByteArray::fromStdString(milk().dump()) + "]}";
        f.server.answerJson("GET", kSearchPath, R"({"products":[]})");
        f.state->searchEdited(QStringLiteral("4701000000"));
        // The notice has to be on the desk before the next edit, because an answer for a text no
        // longer in the field would not give it.
        QTRY_COMPARE(f.notices, QStringList{QStringLiteral("Товар не найден")});
        f.server.answerJson("GET", kSearchPath, found);
        f.state->searchEdited(QStringLiteral("4701000000019"));
        QTRY_COMPARE(quantities(*f.state), QList<double>{1.0});
        QCOMPARE(withdrawn, QStringList{QStringLiteral("Товар не найден")});

        f.server.answerJson("GET", kSearchPath, R"({"products":[]})");
        f.state->searchEdited(QStringLiteral("zzz"));
        QTRY_COMPARE(f.notices.size(), 2);
        f.server.answerJson("GET", kSearchPath, found);
        f.state->searchEdited(QStringLiteral("молоко"));
        // The second find adds to the same line, making 2 units. "zzz" is not a beginning of
        // "молоко", so the count of withdrawn notices stays at 1.
        QTRY_COMPARE(quantities(*f.state), QList<double>{2.0});
        QCOMPARE(withdrawn.size(), 1);
    }

    void closedDuringSearch_nothingHappens() {
        // A late answer applied to a closed desk would at least print its search error.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Fixture f;
        f.server.answer("GET", kSearchPath, held(R"({"products":[]})"));
        f.state->searchEdited("молоко");
        // Closing before the request arrived would test nothing, as the server would have no
        // answer to hold.
        QTRY_COMPARE(f.server.requestsTo(kSearchPath).size(), size_t(1));
        f.state.reset();
        QVERIFY(lateAnswerCameBack(f.server, kSearchPath));
        QVERIFY(f.notices.isEmpty());
    }
};

// Gives the tests an application object with an event loop, which the network calls and QTRY waits
// need, but no GUI. The moc file is included below because a Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestPosState)
#include "tst_pos_state.moc"
