#include "raw_backoffice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <sqlite3.h>

using namespace orvel;
using namespace orvel::testing;

// The demo back office holds its money rules against any client, spoken to here in raw HTTP.
class TestBackofficeRules : public QObject {
    Q_OBJECT

    BackofficeProcess bo;
    RawBackoffice raw{bo};
    std::string& token = raw.token;

    HttpAnswer request(const std::string& method, const std::string& path, const std::string& body = {},
                       const std::string& key = {}) {
        return raw.request(method, path, body, key);
    }
    Json product(const std::string& q) { return raw.product(q); }
    int salesCount() { return raw.salesCount(); }
    std::string till() { return raw.till(); }
    static std::string saleBody(const Json& p, const std::string& qty, const std::string& discount,
                                const std::string& status = "\"PAID\"",
                                const std::string& clientId = "null") {
        return RawBackoffice::saleBody(p, qty, discount, status, clientId);
    }

private slots:
    void initTestCase() {
        // Idle and slow connections are closed only after a minute, so a request parked behind
        // them shows as one answered after they closed, however slow the machine.
        QVERIFY(bo.start(0, {QStringLiteral("--read-timeout"), QStringLiteral("60"),
                             QStringLiteral("--request-deadline"), QStringLiteral("60")}));
        const QUrl url(bo.baseUrl);
        raw.host = url.host().toStdString();
        raw.port = url.port();
        const auto login = request(
            "POST", "/auth/login/",
            Json{{"username", bo.user.toStdString()}, {"password", bo.password.toStdString()}}.dump());
        QCOMPARE(login.status, 200);
        token = login.body["token"].get<std::string>();
    }

    // A TLS connection from `from` (any 127.x.y.z is this machine), after its handshake.
    static std::unique_ptr<QSslSocket> tlsFrom(const BackofficeProcess& server, const RawBackoffice& to,
                                               const QString& from) {
        auto s = std::make_unique<QSslSocket>();
        QSslConfiguration conf = s->sslConfiguration();
        conf.setCaCertificates(QSslCertificate::fromPath(server.settings().extraCaFile));
        s->setSslConfiguration(conf);
        s->bind(QHostAddress(from));
        s->connectToHostEncrypted(QString::fromStdString(to.host), quint16(to.port));
        s->waitForEncrypted(10000);
        return s;
    }

    void refusedBodies_writeNothing_data() {
        QTest::addColumn<QByteArray>("body"); // {P} stands for the milk product's item id
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        const Json milk = product("4701000000019");
        const auto b = [&](const char* qty, const char* discount, const char* status = "\"PAID\"") {
            return QByteArray::fromStdString(saleBody(milk, qty, discount, status));
        };
        QTest::newRow("discount above the line")
            << b("1.0", "1000.0") << 400 << QStringLiteral("больше суммы позиции");
        QTest::newRow("discount far above")
            << b("1.0", "9.99e12") << 400 << QStringLiteral("больше суммы позиции");
        QTest::newRow("negative discount") << b("1.0", "-1000.0") << 400 << QStringLiteral("отрицательной");
        QTest::newRow("discount as text") << b("1.0", "\"x\"") << 400 << QStringLiteral("discount");
        QTest::newRow("huge quantity") << b("9.99e11", "0.0") << 400 << QStringLiteral("quantity");
        QTest::newRow("quantity 1e400") << b("1e400", "0.0") << 400 << QStringLiteral("JSON");
        QTest::newRow("status a number") << b("1.0", "0.0", "5") << 400 << QStringLiteral("payment_status");
        QTest::newRow("status a list")
            << b("1.0", "0.0", "[\"PAID\"]") << 400 << QStringLiteral("payment_status");
        QTest::newRow("method an object")
            << QByteArray::fromStdString(saleBody(milk, "1.0", "0.0"))
                   .replace("\"payment_method\":\"CASH\"", "\"payment_method\":{}")
            << 400 << QStringLiteral("payment_method");
        QTest::newRow("items a number") << QByteArray(R"({"items":7})") << 400 << QStringLiteral("товаров");
    }

    void refusedBodies_writeNothing() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, detail);
        const int before = salesCount();
        const std::string cash = till();
        const HttpAnswer a = request("POST", "/cashier/sales/create/", body.toStdString());
        QCOMPARE(a.status, status);
        QVERIFY2(a.body.is_object() && QString::fromStdString(a.body.value("detail", "")).contains(detail),
                 a.raw.c_str());
        QVERIFY(!a.leaksInside);
        QCOMPARE(salesCount(), before);
        QCOMPARE(till(), cash);
    }

    // 700 lines of a service at 9.99e11 each once overflowed the total into a negative sale.
    void manyHugeLines_areRefusedNotWrapped() {
        const Json service = product("Доставка");
        QVERIFY(service.is_object());
        Json items = Json::array();
        for (int i = 0; i < 700; ++i) {
            items.push_back(Json{{"item_id", service["item_id"]},
                                 {"variant_id", nullptr},
                                 {"quantity", 999999.0},
                                 {"price", 1.0},
                                 {"discount", 0.0}});
        }
        Json body{{"client_id", nullptr}, {"courier_id", nullptr},    {"warehouse_id", 1},
                  {"account_id", 1},      {"payment_status", "PAID"}, {"payment_method", "CASH"},
                  {"items", items}};
        const int before = salesCount();
        const HttpAnswer a = request("POST", "/cashier/sales/create/", body.dump());
        if (a.status == 200) {
            // Within the bounds the sum must still be exact and positive.
            QVERIFY(a.body["receipt"]["total_amount"].get<std::string>().front() != '-');
        } else {
            QCOMPARE(a.status, 400);
            QCOMPARE(salesCount(), before);
        }
    }

    // Nesting a million brackets deep once overflowed the stack of the thread that wrote the
    // body out to remember its key, and took the whole back office down.
    void deepBody_isRefused_serverLives() {
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        for (const char* path : {"/cashier/sales/create/", "/cashier/returns/process/"}) {
            const HttpAnswer a =
                request("POST", path, R"({"items":[{"item_id":1,"quantity":1}],"x":)" + deep + "}",
                        std::string("deep-") + path);
            QCOMPARE(a.status, 400);
            QVERIFY2(QString::fromStdString(a.body.value("detail", "")).contains(QStringLiteral("вложен")),
                     a.raw.c_str());
        }
        // 31 levels are fine.
        const std::string fine = std::string(30, '[') + std::string(30, ']');
        const HttpAnswer empty =
            request("POST", "/cashier/sales/create/", R"({"items":[],"x":)" + fine + "}");
        QCOMPARE(empty.status, 400);
        QVERIFY2(QString::fromStdString(empty.body.value("detail", "")).contains(QStringLiteral("товаров")),
                 empty.raw.c_str()); // refused for its empty list, not its depth
        QCOMPARE(request("GET", "/cashier/stats/").status, 200);
    }

    void largeBody_isRefusedUnread() {
        const std::string big =
            Json{{"items", Json::array()}, {"pad", std::string(2 * 1024 * 1024, 'x')}}.dump();
        QCOMPARE(request("POST", "/cashier/sales/create/", big).status, 413);
    }

    void repeatedKey_booksOnce() {
        const Json bread = product("Хлеб");
        const int stock = bread["stock"].get<int>();
        const int before = salesCount();
        const std::string body = saleBody(bread, "1.0", "0.0");
        const std::string key = "3f1c6c2e-6a55-4c39-9d7e-0c1c8f0e2a11";
        const HttpAnswer first = request("POST", "/cashier/sales/create/", body, key);
        QCOMPARE(first.status, 200);
        const HttpAnswer again = request("POST", "/cashier/sales/create/", body, key);
        QCOMPARE(again.status, 200);
        QVERIFY(again.body["receipt"]["sale_number"] == first.body["receipt"]["sale_number"]);
        QCOMPARE(salesCount(), before + 1);
        QCOMPARE(product("Хлеб")["stock"].get<int>(), stock - 1);

        const HttpAnswer other =
            request("POST", "/cashier/sales/create/", saleBody(bread, "2.0", "0.0"), key);
        QCOMPARE(other.status, 409);
        QVERIFY(other.body["detail"].is_string());
        QCOMPARE(salesCount(), before + 1);
        // A fresh key is a new sale.
        QCOMPARE(request("POST", "/cashier/sales/create/", body, "another-key").status, 200);
        QCOMPARE(salesCount(), before + 2);
        QCOMPARE(request("POST", "/cashier/sales/create/", body, std::string(200, 'k')).status, 400);
    }

    // A key sent empty, or as blanks alone, is a client that meant to send one: refused,
    // not booked as a sale without a key that a repeat would book again.
    void emptyKey_isRefused_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("header");
        for (const char* path : {"/api/cashier/sales/create/", "/api/cashier/returns/process/"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, empty").arg(QLatin1String(path))))
                << QByteArray(path) << QByteArray("Idempotency-Key:");
            QTest::newRow(qPrintable(QStringLiteral("%1, blanks").arg(QLatin1String(path))))
                << QByteArray(path) << QByteArray("Idempotency-Key: \t ");
        }
    }
    void emptyKey_isRefused() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, header);
        const int before = salesCount();
        const QByteArray body =
            path.contains("returns")
                ? QByteArray(
                      R"({"sale_id":1,"items":{"1":1.0},"refund_amount":0.0,"account_id":null,"reason":""})")
                : QByteArray::fromStdString(saleBody(product("Хлеб"), "1.0", "0.0"));
        auto s = tlsFrom(bo, raw, QStringLiteral("127.0.0.1"));
        QVERIFY(s->isEncrypted());
        s->write("POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Token " +
                 QByteArray::fromStdString(raw.token) + "\r\nContent-Type: application/json\r\n" + header +
                 "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += s->readAll()).contains("\r\n\r\n{") && answer.endsWith("}"),
                                 20000);
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
        QVERIFY2(QString::fromUtf8(answer).contains(QStringLiteral("Неверный заголовок Idempotency-Key")),
                 answer.constData());
        QCOMPARE(salesCount(), before);
    }

    void returns_refundOnlyWhatWasPaid_andBookOnce() {
        const Json bread = product("Хлеб");
        const Json clients = request("GET", "/cashier/metadata/").body["clients"];
        // A debt sale: nothing was paid, so nothing is paid back in money.
        const HttpAnswer debt = request("POST", "/cashier/sales/create/",
                                        saleBody(bread, "2.0", "0.0", "\"DEBT\"", clients[0]["id"].dump()));
        QCOMPARE(debt.status, 200);
        const std::string number = debt.body["receipt"]["sale_number"].get<std::string>();
        const Json found = request("GET", "/cashier/returns/search/?q=" + number).body;
        const std::string line = found["items"][0]["id"].dump();
        const auto ret = [&](double qty, double refund) {
            return Json{{"sale_id", found["sale"]["id"]},
                        {"items", Json{{line, qty}}},
                        {"refund_amount", refund},
                        {"account_id", nullptr},
                        {"reason", "Брак"}}
                .dump();
        };
        const std::string cash = till();
        const HttpAnswer refused = request("POST", "/cashier/returns/process/", ret(1.0, 30.0));
        QCOMPARE(refused.status, 400);
        QVERIFY(QString::fromStdString(refused.body["detail"].get<std::string>())
                    .contains(QStringLiteral("оплаченного")));
        QCOMPARE(till(), cash);

        // The goods may still come back without money, once per key.
        const std::string key = "ret-7d0a0d1e";
        const HttpAnswer a = request("POST", "/cashier/returns/process/", ret(1.0, 0.0), key);
        QCOMPARE(a.status, 200);
        const HttpAnswer b = request("POST", "/cashier/returns/process/", ret(1.0, 0.0), key);
        QCOMPARE(b.status, 200);
        QVERIFY(b.body == a.body);
        QCOMPARE(request("GET", "/cashier/returns/search/?q=" + number)
                     .body["items"][0]["max_returnable"]
                     .get<double>(),
                 1.0);
        QCOMPARE(request("POST", "/cashier/returns/process/", ret(1.0, 1.0), key).status, 409);
    }

    // Goods returned from a debt sale pay off the debt: the detail and the list follow, and a
    // debt sale returned in full owes nothing. Three pieces sold for 1.00 and returned one at a
    // time at the price offered pay back the whole 1.00.
    void returns_lowerTheDebt_andPayBackToTheCent() {
        const Json bread = product("Хлеб");
        const Json clients = request("GET", "/cashier/metadata/").body["clients"];
        const HttpAnswer debt = request("POST", "/cashier/sales/create/",
                                        saleBody(bread, "2.0", "0.0", "\"DEBT\"", clients[0]["id"].dump()));
        QCOMPARE(debt.status, 200);
        const std::string number = debt.body["receipt"]["sale_number"].get<std::string>();
        const Json found = request("GET", "/cashier/returns/search/?q=" + number).body;
        const std::string id = found["sale"]["id"].dump();
        const double total = std::stod(found["sale"]["total_amount"].get<std::string>());
        const auto back = [&](const Json& f, double qty, double refund) {
            return request("POST", "/cashier/returns/process/",
                           Json{{"sale_id", f["sale"]["id"]},
                                {"items", Json{{f["items"][0]["id"].dump(), qty}}},
                                {"refund_amount", refund}}
                               .dump());
        };
        const auto owed = [&] {
            return request("GET", "/cashier/sales/" + id + "/").body["sale"]["remaining_amount"];
        };
        QCOMPARE(owed().get<double>(), total);
        QCOMPARE(back(found, 1.0, 0.0).status, 200);
        QCOMPARE(owed().get<double>(), total / 2);
        QCOMPARE(back(found, 1.0, 0.0).status, 200);
        QCOMPARE(owed().get<double>(), 0.0);
        const Json listed = request("GET", "/cashier/sales/?limit=20").body["sales"];
        const auto row = std::find_if(listed.begin(), listed.end(),
                                      [&](const Json& r) { return r["sale_number"] == number; });
        QVERIFY(row != listed.end());
        QCOMPARE((*row)["remaining_amount"].get<double>(), 0.0);
        QCOMPARE((*row)["is_fully_paid"].get<bool>(), true);

        const Json milk = product("4701000000019");
        const HttpAnswer cheap = request("POST", "/cashier/sales/create/", saleBody(milk, "3.0", "254.0"));
        QCOMPARE(cheap.status, 200);
        const std::string cheapNumber = cheap.body["receipt"]["sale_number"].get<std::string>();
        double refunded = 0;
        for (int i = 0; i < 3; ++i) {
            const Json f = request("GET", "/cashier/returns/search/?q=" + cheapNumber).body;
            const double price = f["items"][0]["price"].get<double>();
            QCOMPARE(back(f, 1.0, price).status, 200);
            refunded += price;
        }
        QCOMPARE(std::round(refunded * 100), 100.0);
        // All back: the line still shows what a unit cost, not 0.
        const Json done = request("GET", "/cashier/returns/search/?q=" + cheapNumber).body["items"][0];
        QCOMPARE(done["max_returnable"].get<double>(), 0.0);
        QCOMPARE(done["price"].get<double>(), 0.33);
    }

    // A return finds its sale by the number printed on the receipt, reads amounts and
    // quantities strictly, and a cancelled sale takes nothing back.
    void returns_printedNumber_strictNumbers_noneOfACancelledSale() {
        const Json milk = product("4701000000019");
        const HttpAnswer sold = request("POST", "/cashier/sales/create/", saleBody(milk, "3.0", "0.0"));
        QCOMPARE(sold.status, 200);
        const std::string number = sold.body["receipt"]["sale_number"].get<std::string>();
        const std::string digits = std::to_string(std::stoll(number.substr(2)));
        for (const std::string& q : {number, digits, "%23" + digits, number.substr(2)}) {
            QVERIFY2(request("GET", "/cashier/returns/search/?q=" + q).body["sale"]["sale_number"] == number,
                     q.c_str());
        }
        const Json found = request("GET", "/cashier/returns/search/?q=" + digits).body;
        const std::string line = found["items"][0]["id"].dump();
        const auto ret = [&](const Json& qty, const Json& refund) {
            return Json{
                {"sale_id", found["sale"]["id"]}, {"items", Json{{line, qty}}}, {"refund_amount", refund}}
                .dump();
        };
        const std::string cash = till();
        for (const Json& refund : {Json("0x55"), Json(" 85"), Json("1e2"), Json("85."), Json("inf")}) {
            const HttpAnswer a = request("POST", "/cashier/returns/process/", ret(1.0, refund));
            QVERIFY2(a.status == 400, refund.dump().c_str());
        }
        QCOMPARE(request("POST", "/cashier/returns/process/", ret(1.0004, 0.0)).status, 400);
        QCOMPARE(request("POST", "/cashier/returns/process/", ret(1.0, "85.00")).status, 200);
        QVERIFY(till() != cash);

        sqlite3* db = nullptr;
        QCOMPARE(
            sqlite3_open(QFile::encodeName(bo.dir.filePath(QStringLiteral("backoffice.sqlite3"))).constData(),
                         &db),
            SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        const std::string cancel =
            "UPDATE sales SET status = 'CANCELED' WHERE sale_number = '" + number + "'";
        QCOMPARE(sqlite3_exec(db, cancel.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const std::string after = till();
        const HttpAnswer refused = request("POST", "/cashier/returns/process/", ret(1.0, "85.00"));
        QCOMPARE(refused.status, 409);
        QCOMPARE(till(), after);
    }

    // A guessed password meets growing waits; the cashier's own sign-in does not.
    void wrongPasswords_areThrottled() {
        const std::string guess = Json{{"username", "manager"}, {"password", "123456"}}.dump();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(request("POST", "/auth/login/", guess).status, 401);
        }
        // The first wait is a second and each next one doubles: a machine slow enough to let
        // a wait run out before the next try still meets one within a few more.
        HttpAnswer held = request("POST", "/auth/login/", guess);
        for (int i = 0; i < 6 && held.status == 401; ++i) {
            held = request("POST", "/auth/login/", guess);
        }
        QCOMPARE(held.status, 429);
        QVERIFY(held.body["detail"].get<std::string>().starts_with("Слишком много неудачных попыток входа"));
        const auto login = request(
            "POST", "/auth/login/",
            Json{{"username", bo.user.toStdString()}, {"password", bo.password.toStdString()}}.dump());
        QCOMPARE(login.status, 200);
    }

    // Connections that send nothing must not hold up a till's request.
    void idleConnections_doNotHoldUpOthers() {
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 16; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QString::fromStdString(raw.host), quint16(raw.port));
            QVERIFY(s->waitForConnected(5000));
            idle.push_back(std::move(s));
        }
        QTest::qWait(100);
        QCOMPARE(request("GET", "/cashier/stats/").status, 200);
        // Not a speed figure (the benchmark reports that): the answer came while the server
        // still held every idle connection open, so it did not wait for any of them to go.
        QCoreApplication::processEvents();
        for (const auto& s : idle) {
            QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
        }
    }

    // Clients from many addresses sending their headers or body a byte at a time hold no
    // thread a till needs.
    void slowClients_doNotHoldUpOthers() {
        std::vector<std::unique_ptr<QSslSocket>> slow;
        for (int i = 0; i < 136; ++i) {
            auto s = tlsFrom(bo, raw, QStringLiteral("127.0.%1.%2").arg(1 + i / 200).arg(1 + i % 200));
            QVERIFY2(s->isEncrypted(), qPrintable(s->errorString()));
            s->write(i < 120 ? QByteArray("GET /api/cashier/stats/ HTTP/1.1\r\nHost: x\r\nX-Slow: ")
                             : QByteArray("POST /api/cashier/sales/create/ HTTP/1.1\r\nHost: x\r\n"
                                          "Content-Type: application/json\r\nContent-Length: 900\r\n\r\n{"));
            QVERIFY(s->waitForBytesWritten(5000));
            slow.push_back(std::move(s));
        }
        QElapsedTimer took;
        took.start();
        QCOMPARE(request("GET", "/cashier/stats/").status, 200);
        qInfo("a till's call beside 120 slow-header and 16 slow-body connections: %lld ms", took.elapsed());
        QCoreApplication::processEvents();
        for (const auto& s : slow) {
            QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
        }
    }

    // One address gets its share of connections and no more; the others still get in.
    void oneAddress_getsItsShareOnly() {
        std::vector<std::unique_ptr<QSslSocket>> mine;
        int refused = 0;
        for (int i = 0; i < 36; ++i) {
            auto s = tlsFrom(bo, raw, QStringLiteral("127.0.9.9"));
            if (s->isEncrypted()) {
                mine.push_back(std::move(s));
            } else {
                ++refused;
            }
        }
        QCOMPARE(int(mine.size()), 32);
        QCOMPARE(refused, 4);
        QCOMPARE(request("GET", "/cashier/stats/").status, 200);
        mine.clear();
        // Once they are gone, that address is welcome again.
        QTRY_VERIFY_WITH_TIMEOUT(tlsFrom(bo, raw, QStringLiteral("127.0.9.9"))->isEncrypted(), 20000);
    }

    // A body sent in chunks is held to the same megabyte as one with a length: the library
    // read any number of chunks into memory, 100 MB in a third of a second.
    void chunkedBody_isBoundedLikeAnyBody() {
        const QByteArray head =
            "POST /api/cashier/sales/create/ HTTP/1.1\r\nHost: x\r\nAuthorization: Token " +
            QByteArray::fromStdString(raw.token) +
            "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        const auto chunk = [](const QByteArray& data) -> QByteArray {
            return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        };
        auto small = tlsFrom(bo, raw, QStringLiteral("127.0.0.1"));
        QVERIFY(small->isEncrypted());
        small->write(head + chunk(R"({"items":)") + chunk("7}") + "0\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(small->bytesAvailable() > 0 && small->peek(4096).contains("}"), 20000);
        QVERIFY2(QString::fromUtf8(small->readAll()).contains(QStringLiteral("товаров")), "read and parsed");

        auto big = tlsFrom(bo, raw, QStringLiteral("127.0.0.1"));
        QVERIFY(big->isEncrypted());
        QByteArray body = head;
        for (int i = 0; i < 8; ++i) {
            body += chunk(QByteArray(1 << 20, 'x'));
        }
        big->write(body + "0\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(big->state(), QAbstractSocket::UnconnectedState, 20000);
        QVERIFY(!big->readAll().contains("detail")); // hung up on, not read to its end and parsed
        QCOMPARE(request("GET", "/cashier/stats/").status, 200);
    }

    // Past the deadline, or past the header allowance, the server hangs up.
    void slowOrHugeHeaders_areCut() {
        BackofficeProcess quick;
        QVERIFY(quick.start(0, {QStringLiteral("--request-deadline"), QStringLiteral("1")}));
        RawBackoffice to{quick};
        const QUrl url(quick.baseUrl);
        to.host = url.host().toStdString();
        to.port = url.port();
        auto slow = tlsFrom(quick, to, QStringLiteral("127.0.0.1"));
        QVERIFY(slow->isEncrypted());
        slow->write("GET /api/cashier/stats/ HTTP/1.1\r\nHost: x\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(slow->state(), QAbstractSocket::UnconnectedState, 20000);

        auto huge = tlsFrom(quick, to, QStringLiteral("127.0.0.1"));
        QVERIFY(huge->isEncrypted());
        QByteArray headers = "GET /api/cashier/stats/ HTTP/1.1\r\nHost: x\r\n";
        for (int i = 0; i < 20000; ++i) {
            headers += "X-" + QByteArray::number(i) + ": a\r\n";
        }
        huge->write(headers + "\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(huge->state(), QAbstractSocket::UnconnectedState, 20000);
        QVERIFY(!huge->readAll().contains("200 OK"));
        QCOMPARE(to.request("POST", "/auth/login/", "{}").status, 400);
    }
};

QTEST_GUILESS_MAIN(TestBackofficeRules)
#include "tst_backoffice_rules.moc"
