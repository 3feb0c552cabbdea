/*
 * Drives a real back office process through the client's own ApiService, and in one case through
 * the cashier screen's state, and checks answers, stock, counts and refusals. One server, seeded
 * once, serves the whole run, so what one case sells stays sold for the next; cases therefore read
 * stock and counts first and check the difference. The session around it is rebuilt before each
 * case by init(). The helpers build sale requests from products that the server itself returned,
 * and check the shape of its answers. The case that kills the server starts one of its own.
 */
#include "backoffice_process.h"
#include "core/cart.h"
#include "core/failure.h"
#include "core/number_text.h"
#include "dropping_server.h"
#include "screens/pos/pos_screen_state.h"

#include <QTest>

using namespace orvel;
using namespace orvel::testing;

namespace {

// Checks that every listed key is present with the given type; keys not listed are ignored. The
// first mismatch is logged with the whole object, as the caller's QVERIFY would only show that the
// result was false.
bool hasTypes(const Json& o, std::initializer_list<std::pair<const char*, Json::value_t>> keys) {
    for (const auto& [k, t] : keys) {
        // Must come before o[k]: on a const object, looking up a missing key that way is
        // undefined.
        if (!o.contains(k)) {
            qWarning("missing key %s in %s", k, o.dump().c_str());
            return false;
        }
        const auto actual = o[k].type();
        // Either number type accepts any JSON number. A parsed 5 is held as unsigned and 85.0 as a
        // float, so an exact match would fail a price or a count merely for how it was written.
        // Other types, null included, must match exactly.
        const bool numberOk =
            (t == Json::value_t::number_float || t == Json::value_t::number_integer) && o[k].is_number();
        if (actual != t && !numberOk) {
            qWarning("key %s has type %s in %s", k, o[k].type_name(), o.dump().c_str());
            return false;
        }
    }
    return true;
}

// One request line for a product taken from a search answer. The ids and the price are copied as
// received, so variant_id may be null. The quantity is in pieces, or in kilograms for goods sold
// by weight, even though the stock of those is given in grams.
Json item(const Json& product, double qty) {
    Json i = Json::object();
    i["item_id"] = product["item_id"];
    i["variant_id"] = product["variant_id"];
    i["quantity"] = qty;
    i["price"] = product["price"];
    i["discount"] = 0.0;
    return i;
}

// A whole sale request, by default paid in cash and with no client. Passing "DEBT" without a
// client id makes a request the server refuses, which refusals_sayWhatIsWrong relies on.
Json sale(Json items, const char* status = "PAID", Json clientId = nullptr) {
    Json s = Json::object();
    s["client_id"] = clientId;
    s["courier_id"] = nullptr;
    s["warehouse_id"] = 1;
    s["account_id"] = 1;
    s["payment_status"] = status;
    s["payment_method"] = "CASH";
    s["items"] = std::move(items);
    return s;
}

} // namespace

class TestBackoffice : public QObject {
    Q_OBJECT

    BackofficeProcess bo;
    // Members are destroyed in reverse order: the service goes first, then its session store, then
    // the folder, and the server process last.
    std::unique_ptr<QTemporaryDir> storeDir;
    std::shared_ptr<SessionStore> store;
    std::unique_ptr<ApiService> api;

    // Searches by any text, a name as well as a barcode, and gives the first match. A failed
    // search marks the case as failed and yields a null Json.
    Json productByBarcode(const QString& barcode) {
        const auto r = runTask(api->searchProduct(barcode));
        // QVERIFY2 returns without a value when it fails, which a function returning Json cannot
        // do, so it sits in a lambda of its own. That return leaves only the lambda, hence the
        // second check of r.value below.
        [&] { QVERIFY2(r.value, qPrintable(r.error.value_or(QString()))); }();
        return r.value ? (*r.value)["products"][0] : Json();
    }

private slots:
    // If the server does not come up, Qt Test runs none of the cases.
    void initTestCase() { QVERIFY(bo.start(200)); }

    // Each case its own session, signed in unless it is about being refused.
    void init() {
        storeDir = std::make_unique<QTemporaryDir>();
        store = makeTempStore(*storeDir);
        api = std::make_unique<ApiService>(bo.settings(), store);
        // The choice goes by the name of the case: a new one that must start signed out has to end
        // in "_isRefused" or be named here. When the sign-in fails, Qt Test does not run the case
        // itself.
        const QByteArray name = QTest::currentTestFunction();
        if (!name.endsWith("_isRefused") && name != "signIn_andReadEveryRecord") {
            const auto login = runTask(api->login(bo.user, bo.password));
            QVERIFY2(login.value, qPrintable(login.error.value_or(QString())));
        }
    }

    void withoutToken_isRefused() {
        const auto r = runTask(api->getStats());
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("Exception: Failed to load stats"));
    }

    void wrongPassword_isRefused() {
        const auto r = runTask(api->login(bo.user, QStringLiteral("wrong")));
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("Exception: Ошибка авторизации"));
    }

    // init() leaves this case signed out, so the login here is the one that fills the store,
    // company name included.
    void signIn_andReadEveryRecord() {
        const auto login = runTask(api->login(bo.user, bo.password));
        QVERIFY2(login.value, qPrintable(login.error.value_or(QString())));
        QVERIFY(store->companyName().has_value());

        const auto stats = runTask(api->getStats());
        QVERIFY(stats.value);
        QVERIFY(hasTypes(*stats.value, {{"total_sales", Json::value_t::string},
                                        {"receipt_count", Json::value_t::number_integer},
                                        {"cash_in_drawer", Json::value_t::string}}));

        const auto meta = runTask(api->getMetadata());
        QVERIFY(meta.value);
        for (const char* k : {"clients", "couriers", "warehouses", "accounts"}) {
            QVERIFY((*meta.value)[k].is_array() && !(*meta.value)[k].empty());
        }
        QVERIFY(hasTypes((*meta.value)["accounts"][0],
                         {{"id", Json::value_t::number_integer}, {"is_default", Json::value_t::boolean}}));
        // Counted over the whole list, so that two default warehouses fail just as none would.
        int defaults = 0;
        for (const auto& w : (*meta.value)["warehouses"]) {
            defaults += w["is_default"].get<bool>() ? 1 : 0;
        }
        QCOMPARE(defaults, 1);

        // Case-insensitive Cyrillic name search.
        const auto found = runTask(api->searchProduct(QStringLiteral("молоко")));
        QVERIFY(found.value);
        const Json& products = (*found.value)["products"];
        QVERIFY(products.size() >= 2);
        QVERIFY(hasTypes(products[0], {{"item_id", Json::value_t::number_integer},
                                       {"variant_id", Json::value_t::null},
                                       {"name", Json::value_t::string},
                                       {"price", Json::value_t::number_float},
                                       {"stock", Json::value_t::number_integer},
                                       {"unit", Json::value_t::string},
                                       {"is_product", Json::value_t::boolean},
                                       {"barcode", Json::value_t::string},
                                       {"sku", Json::value_t::string}}));
        // An exact barcode finds one product.
        const auto exact =
            runTask(api->searchProduct(QString::fromStdString(products[0]["barcode"].get<std::string>())));
        QCOMPARE((*exact.value)["products"].size(), 1u);
        // An SKU typed in lower case, or scanned with Caps Lock on, finds its product.
        const std::string sku = products[0]["sku"].get<std::string>();
        const auto lower = runTask(api->searchProduct(QString::fromStdString(sku).toLower()));
        QCOMPARE((*lower.value)["products"].size(), 1u);
        QCOMPARE((*lower.value)["products"][0]["sku"].get<std::string>(), sku);
    }

    // Follows one sale through the receipt, list, detail, statistics and stock, then returns part
    // of it. The steps build on each other: the later figures hold only after the earlier
    // bookings.
    void sale_appearsEverywhereAndLowersStock() {
        const Json milk = productByBarcode(QStringLiteral("4701000000019"));
        // Sold by weight, so the quarter in the sale below is 0.25 kg, next to two whole pieces of
        // milk.
        const Json chicken = runTask(api->searchProduct(QStringLiteral("Курица"))).value->at("products")[0];
        const auto before = runTask(api->getStats()).value->at("receipt_count").get<int>();

        const auto r = runTask(api->createSale(sale(Json::array({item(milk, 2.0), item(chicken, 0.25)}))));
        QVERIFY2(r.value, qPrintable(r.error.value_or(QString())));
        const Json receipt = (*r.value)["receipt"];
        QVERIFY(hasTypes(receipt, {{"company_name", Json::value_t::string},
                                   {"sale_number", Json::value_t::string},
                                   {"created_at", Json::value_t::string},
                                   {"items", Json::value_t::array},
                                   {"total_amount", Json::value_t::string},
                                   {"paid_amount", Json::value_t::string},
                                   {"status_display", Json::value_t::string}}));
        QCOMPARE(receipt["total_amount"].get<std::string>(), std::string("260.00")); // 2 × 85 + 0.25 × 360
        QVERIFY(hasTypes(receipt["items"][0], {{"name", Json::value_t::string},
                                               {"quantity", Json::value_t::number_float},
                                               {"total", Json::value_t::string}}));

        // The list starts with the newest sale, so the one just made is at index 0.
        const Json first = runTask(api->getSales()).value->at("sales")[0];
        QVERIFY(first["sale_number"] == receipt["sale_number"]);
        QVERIFY(hasTypes(first, {{"id", Json::value_t::number_integer},
                                 {"date", Json::value_t::string},
                                 {"status", Json::value_t::string},
                                 {"is_fully_paid", Json::value_t::boolean},
                                 {"remaining_amount", Json::value_t::number_float},
                                 {"owner_name", Json::value_t::string}}));
        const QString id = QString::number(first["id"].get<int>());
        const auto detail = runTask(api->getSaleDetail(id));
        QVERIFY(detail.value);
        QCOMPARE((*detail.value)["sale"]["items"].size(), 2u);
        QVERIFY(
            hasTypes((*detail.value)["sale"]["items"][0], {{"name", Json::value_t::string},
                                                           {"quantity", Json::value_t::number_float},
                                                           {"price", Json::value_t::string},
                                                           {"discount_percent", Json::value_t::number_float},
                                                           {"total_price", Json::value_t::string}}));
        QVERIFY(runTask(api->getSaleReceipt(id)).value->at("receipt")["sale_number"] ==
                receipt["sale_number"]);
        // One sale is one receipt, however many lines it has.
        QCOMPARE(runTask(api->getStats()).value->at("receipt_count").get<int>(), before + 1);
        QCOMPARE(productByBarcode(QStringLiteral("4701000000019"))["stock"].get<int>(),
                 milk["stock"].get<int>() - 2);

        // Return one of the two: max_returnable falls and the stock comes back.
        const QString number =
            QStringLiteral("#") + QString::fromStdString(receipt["sale_number"].get<std::string>());
        const auto found = runTask(api->searchReturn(number));
        QVERIFY2(found.value, qPrintable(found.error.value_or(QString())));
        const Json line = (*found.value)["items"][0];
        QCOMPARE(line["max_returnable"].get<double>(), 2.0);
        // The items of a return are an object, not a list: the key is the id of the sale's line as
        // text, not the product's item_id, and the value is the quantity coming back. One milk at
        // 85 makes the refund 85.0.
        Json req = Json::object();
        req["sale_id"] = (*found.value)["sale"]["id"];
        req["items"] = Json{{std::to_string(line["id"].get<int>()), 1.0}};
        req["refund_amount"] = 85.0;
        req["account_id"] = nullptr;
        req["reason"] = "Брак";
        const auto processed = runTask(api->processReturn(req));
        QVERIFY2(processed.value, qPrintable(processed.error.value_or(QString())));
        QVERIFY(hasTypes((*processed.value)["receipt"],
                         {{"items", Json::value_t::array}, {"refund_amount", Json::value_t::string}}));
        QCOMPARE(runTask(api->searchReturn(number)).value->at("items")[0]["max_returnable"].get<double>(),
                 1.0);
        // Two sold and one returned leave the stock one below where it began.
        QCOMPARE(productByBarcode(QStringLiteral("4701000000019"))["stock"].get<int>(),
                 milk["stock"].get<int>() - 1);

        // Neither more than is left, nor a refund above the goods' value.
        req["items"] = Json{{std::to_string(line["id"].get<int>()), 2.0}};
        QVERIFY(runTask(api->processReturn(req))
                    .error->startsWith(QLatin1String("Exception: Failed to process return: ")));
        // Back to a quantity that is still returnable, so that only the refund can be the reason
        // for this refusal.
        req["items"] = Json{{std::to_string(line["id"].get<int>()), 1.0}};
        req["refund_amount"] = 1000.0;
        QVERIFY(runTask(api->processReturn(req)).error.has_value());
        // The same line under two spellings of its id cannot return it twice.
        req["items"] = Json{{std::to_string(line["id"].get<int>()), 1.0},
                            {"0" + std::to_string(line["id"].get<int>()), 1.0}};
        // No money is asked for, so the refund rule cannot be what refuses the doubled line.
        req["refund_amount"] = 0.0;
        QVERIFY(runTask(api->processReturn(req)).error.has_value());
        // Still 1.0 after three refusals: none of them took anything from what may be returned.
        QCOMPARE(runTask(api->searchReturn(number)).value->at("items")[0]["max_returnable"].get<double>(),
                 1.0);
    }

    // Goods by weight: the server counts stock in grams and the desk in kilograms; a sale of
    // 0.25 kg takes 250 g, and both sides stop at the same last gram.
    void weighedLine_stockInGramsOnBothSides() {
        // Asks the server anew on each call, so every check sees the stock as it is then.
        const auto find = [&] {
            return runTask(api->searchProduct(QStringLiteral("Баранина"))).value->at("products")[0];
        };
        const Json lamb = find();
        const auto grams = lamb["stock"].get<std::int64_t>();
        QVERIFY(runTask(api->createSale(sale(Json::array({item(lamb, 0.25)})))).value);
        const Json after = find();
        QCOMPARE(after["stock"].get<std::int64_t>(), grams - 250);

        Cart cart;
        cart.add(after);
        // The kilograms left. With 4750 g that is 4.75: asking the cart for 5.75 gives the warning
        // and sets the line to 4.75.
        const double all = double(grams - 250) / 1000.0;
        QCOMPARE(cart.update(0, CartField::Quantity, all + 1).value_or(QString()),
                 QStringLiteral("⚠️ Доступно только ") + fixedDecimals(all, 3) + QStringLiteral(" кг"));
        QCOMPARE(cart.at(0).quantity, all);
        // One gram too many, the smallest excess there is, must be refused with the same figure
        // the cart showed.
        const auto more = runTask(api->createSale(sale(Json::array({item(after, all + 0.001)}))));
        QVERIFY2(more.error && more.error->contains(fixedDecimals(all, 3) + QStringLiteral(" кг")),
                 qPrintable(more.error.value_or(QString())));
        // Exactly what is left must go through. It sells the lamb out for the rest of the run.
        QVERIFY(runTask(api->createSale(sale(Json::array({item(after, all)})))).value);
        QCOMPARE(find()["stock"].get<std::int64_t>(), 0);
    }

    void refusals_sayWhatIsWrong() {
        const Json milk = productByBarcode(QStringLiteral("4701000000019"));
        // A debt needs a client to owe it, and this sale names none.
        auto r = runTask(api->createSale(sale(Json::array({item(milk, 1.0)}), "DEBT")));
        QVERIFY(r.error->contains(QStringLiteral("клиент")));
        r = runTask(api->createSale(sale(Json::array())));
        QVERIFY(r.error->startsWith(QLatin1String("Exception: Failed to create sale: {\"detail\"")));
        r = runTask(api->createSale(sale(Json::array({item(milk, 100000.0)}))));
        QVERIFY(r.error->contains(QStringLiteral("Недостаточно")));
        QVERIFY(runTask(api->searchReturn(QStringLiteral("#NOPE"))).error.has_value());
    }

    void concurrentSalesOfTheLastUnit_onlyOneSucceeds() {
        const Json cocoa = runTask(api->searchProduct(QStringLiteral("Какао"))).value->at("products")[0];
        const double stock = cocoa["stock"].get<double>();
        // Brings the stock down to one unit: with 7 left, 6 are sold first. With one left there is
        // nothing to do.
        if (stock > 1) {
            QVERIFY(runTask(api->createSale(sale(Json::array({item(cocoa, stock - 1)})))).value);
        }
        ApiService other(bo.settings(), store);
        // Both sales are started before either is waited for. Waiting for the first before making
        // the second would leave no race to test.
        auto a = api->createSale(sale(Json::array({item(cocoa, 1.0)})));
        auto b = other.createSale(sale(Json::array({item(cocoa, 1.0)})));
        const auto ra = runTask(std::move(a));
        const auto rb = runTask(std::move(b));
        // Which of the two wins is open; the case only asks that exactly one does.
        QCOMPARE(int(ra.value.has_value()) + int(rb.value.has_value()), 1);
        QCOMPARE(
            runTask(api->searchProduct(QStringLiteral("Какао"))).value->at("products")[0]["stock"].get<int>(),
            0);
    }

    // The answer is lost after the server booked the sale: the desk shows the failure and
    // keeps the cart, and the second press gets the first receipt instead of a second sale.
    void lostSaleAnswer_secondPressBooksNothingNew() {
        DroppingServer proxy;
        proxy.forwardTo(bo.baseUrl, bo.settings().extraCaFile, 1);
        // Only the desk goes through the proxy. The checks use api, which talks to the server
        // directly, so they neither lose answers nor add to the proxy's request count.
        ApiSettings viaProxy = bo.settings();
        viaProxy.baseUrl = QUrl(proxy.baseUrl(), QUrl::StrictMode);
        viaProxy.extraCaFile = proxy.caFile();
        PosScreenState desk(viaProxy, store);
        QStringList notices;
        QList<Json> receipts;
        connect(&desk, &PosScreenState::notice, this, [&](const QString& t) { notices.append(t); });
        connect(&desk, &PosScreenState::receiptRequested, this, [&](const Json& r) { receipts.append(r); });

        const Json bread = productByBarcode(QStringLiteral("Хлеб бородинский"));
        const int stock = bread["stock"].get<int>();
        const int salesBefore = int(runTask(api->getSales()).value->at("sales").size());
        desk._addToCart(bread);
        QVERIFY(runVoid(desk._checkout(QStringLiteral("CASH"))));
        QCOMPARE(notices.value(0),
                 QStringLiteral("Ошибка при пробитии: Connection closed before the server answered; "
                                "the request was not sent again"));
        QCOMPARE(desk.cart().size(), 1);
        QVERIFY(runVoid(desk._checkout(QStringLiteral("CASH"))));
        QCOMPARE(notices.value(1), QStringLiteral("Чек успешно пробит!"));
        QCOMPARE(receipts.size(), 1);
        // One request per press: the client did not repeat the lost one by itself.
        QCOMPARE(proxy.requestCount(), 2);

        const Json sales = runTask(api->getSales()).value->at("sales");
        QCOMPARE(int(sales.size()), salesBefore + 1);
        QVERIFY(sales[0]["sale_number"] == receipts[0]["sale_number"]);
        QCOMPARE(productByBarcode(QStringLiteral("Хлеб бородинский"))["stock"].get<int>(), stock - 1);
    }

    void killDuringSales_leavesNoHalfWrittenSale() {
        // A server of its own, because killing the shared one would take it away from the other
        // cases.
        BackofficeProcess own;
        QVERIFY(own.start());
        QTemporaryDir dir;
        auto ownStore = makeTempStore(dir);
        ApiService ownApi(own.settings(), ownStore);
        QVERIFY(runTask(ownApi.login(own.user, own.password)).value);
        const Json bag =
            runTask(ownApi.searchProduct(QStringLiteral("Пакет-майка"))).value->at("products")[0];
        const int stockBefore = bag["stock"].get<int>();
        const int salesBefore = int(runTask(ownApi.getSales()).value->at("sales").size());

        // Many sales in flight, then the server is killed in the middle of them.
        std::vector<QCoro::Task<Json>> inFlight;
        for (int i = 0; i < 40; ++i) {
            inFlight.push_back(ownApi.createSale(sale(Json::array({item(bag, 1.0)}))));
        }
        // Runs the event loop so that the requests go out and some may be booked before the kill.
        // How many are is left to chance, and the checks below hold for any number.
        QTest::qWait(150);
        own.process.kill();
        QVERIFY(own.process.waitForFinished(5000));
        // Every task is run to its end before the restart. The results are ignored, since a sale
        // may have been answered or cut off.
        for (auto& t : inFlight) {
            (void)runTask(std::move(t), 5000);
        }

        // start() kept the port of the first run, so the URL is the same too. The token in
        // ownStore is used again without a new login.
        QVERIFY(own.start()); // same data folder
        ApiService after(own.settings(), ownStore);
        const Json sales = runTask(after.getSales()).value->at("sales");
        const int made = int(sales.size()) - salesBefore;
        // Newest first, so the first `made` entries are the sales of this case. Each must have its
        // single line.
        for (int i = 0; i < made; ++i) {
            const auto detail =
                runTask(after.getSaleDetail(QString::number(sales[size_t(i)]["id"].get<int>())));
            QVERIFY(detail.value);
            QCOMPARE((*detail.value)["sale"]["items"].size(), 1u);
        }
        const int stockAfter = runTask(after.searchProduct(QStringLiteral("Пакет-майка")))
                                   .value->at("products")[0]["stock"]
                                   .get<int>();
        // Each booked sale took one bag: if 12 were booked, the stock is 12 lower. A sale without
        // its stock change, or the reverse, breaks the equality.
        QCOMPARE(stockAfter, stockBefore - made);
    }
};

// Runs on QCoreApplication, so the cases need no display, the one with the cashier screen's state
// included.
QTEST_GUILESS_MAIN(TestBackoffice)
#include "tst_backoffice.moc"
