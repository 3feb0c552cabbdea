/*
 * Drives ApiService against local HTTPS servers and checks both what a call returns and what went
 * over the wire. Each test function, and each row of its data, gets a new server, folder, session
 * store and service from init(). A test scripts an answer, runs the call through runTask() and
 * compares the outcome with the recorded requests. Where raw bytes or a lost answer are needed, a
 * DroppingServer takes the place of the TestServer; it lives on the test's own event loop, so
 * waits must keep that loop running.
 */
#include "core/failure.h"
#include "dropping_server.h"
#include "fixtures.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTest>

#include <functional>
#include <set>
#include <vector>

using namespace orvel;
using namespace orvel::testing;

using Operation = std::function<QCoro::Task<Json>(ApiService&)>;
// Test data columns need a type the meta-type system knows. An Operation takes the service as its
// argument because Qt Test fills the table before init() has made one.
Q_DECLARE_METATYPE(Operation)

class TestApiService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Holds the store's files, so it has to outlast the store. cleanup() leaves it alone, and the
    // next init() replaces it.
    std::unique_ptr<QTemporaryDir> dir;
    // Shared, since several tests hand the same store to a second service with other settings.
    std::shared_ptr<SessionStore> store;
    std::unique_ptr<ApiService> api;

private slots:
    void init() {
        server = std::make_unique<TestServer>();
        dir = std::make_unique<QTemporaryDir>();
        store = makeTempStore(*dir);
        api = std::make_unique<ApiService>(settingsFor(*server), store);
    }
    void cleanup() {
        // The service goes first, while the store and the server it uses still exist.
        api.reset();
        store.reset();
        server.reset();
    }

    // Without a stored token the header is still sent, with the literal word null in the token's
    // place.
    void noToken_sendsTheWordNull() {
        server->answerJson("GET", "/api/cashier/stats/", R"({"total_sales":1})");
        const auto r = runTask(api->getStats());
        QVERIFY(r.value);
        const auto reqs = server->requestsTo("/api/cashier/stats/");
        QCOMPARE(reqs.size(), 1u);
        QCOMPARE(reqs[0].headers.value("authorization"), QByteArray("Token null"));
    }

    void storedToken_isSentVerbatimOnEveryCall() {
        // The blank inside the token would show up any trimming or splitting on the way to the
        // header.
        QVERIFY(runVoid(store->writeToken(QStringLiteral("abc 123"))));
        server->answerJson("GET", "/api/cashier/sales/", R"({"sales":[]})");
        QVERIFY(runTask(api->getSales()).value);
        QVERIFY(runTask(api->getSales()).value); // a second read gives the same token
        // The same service makes the third call, so a removed token must be gone at the very next
        // request.
        QVERIFY(runVoid(store->removeToken()));
        QVERIFY(runTask(api->getSales()).value);
        const auto reqs = server->requestsTo("/api/cashier/sales/");
        QCOMPARE(reqs[0].headers.value("authorization"), QByteArray("Token abc 123"));
        QCOMPARE(reqs[1].headers.value("authorization"), QByteArray("Token abc 123"));
        QCOMPARE(reqs[2].headers.value("authorization"), QByteArray("Token null"));
    }

    // A token the server handed out with a line break in it would write a header of its own.
    void tokenWithALineBreak_isNotSent() {
        QVERIFY(runVoid(store->writeToken(QStringLiteral("abc\r\nX-Role: admin"))));
        server->answerJson("GET", "/api/cashier/sales/", R"({"sales":[]})");
        const auto r = runTask(api->getSales());
        QCOMPARE(r.error.value_or(QString()),
                 QStringLiteral("The request was not sent: its header \"Authorization\" holds a line break"));
        // An empty log proves that the call failed before anything was sent, not because of an
        // answer.
        QVERIFY(server->requests().empty());
    }

    // A row names the call, the scripted answer and the full text of the failure. Some calls
    // append the answer's body to their message and stats does not, so both forms are pinned here.
    void statusFailures_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Operation>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const Operation sale = [](ApiService& a) { return a.createSale(Json{{"items", Json::array()}}); };
        const Operation receipt = [](ApiService& a) { return a.getSaleReceipt(QStringLiteral("7")); };
        const Operation stats = [](ApiService& a) { return a.getStats(); };
        const Operation ret = [](ApiService& a) { return a.processReturn(Json::object()); };
        // The body is a well-formed receipt, so the status alone makes this fail. Taking the whole
        // 2xx range as success would break this row.
        QTest::newRow("201 to a sale is a failure")
            << QByteArray("POST") << QByteArray("/api/cashier/sales/create/") << sale << 201
            << QByteArray("application/json") << QByteArray(R"({"receipt":{}})")
            << QStringLiteral(R"(Exception: Failed to create sale: {"receipt":{}})");
        QTest::newRow("500 receipt appends the page")
            << QByteArray("GET") << QByteArray("/api/cashier/sales/7/receipt/") << receipt << 500
            << QByteArray("text/html; charset=utf-8") << QStringLiteral("<h1>Ошибка</h1>").toUtf8()
            << QStringLiteral("Exception: Failed to load receipt: <h1>Ошибка</h1>");
        QTest::newRow("stats does not append")
            << QByteArray("GET") << QByteArray("/api/cashier/stats/") << stats << 503
            << QByteArray("text/plain") << QByteArray("down")
            << QStringLiteral("Exception: Failed to load stats");
        // The byte E9 on its own is not valid UTF-8. Text without a charset is read as Latin-1,
        // where it is é.
        QTest::newRow("latin-1 page of a refused return")
            << QByteArray("POST") << QByteArray("/api/cashier/returns/process/") << ret << 400
            << QByteArray("text/plain") << QByteArray("caf\xe9")
            << QStringLiteral("Exception: Failed to process return: caf\u00e9");
        QTest::newRow("redirect is not followed")
            << QByteArray("GET") << QByteArray("/api/cashier/stats/") << stats << 302
            << QByteArray("text/plain") << QByteArray() << QStringLiteral("Exception: Failed to load stats");
    }
    void statusFailures() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(Operation, call);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The fields not given keep their defaults, so the answer comes at once and whole.
        server->answer(method, path, Answer{status, contentType, body});
        const Outcome<Json> r = runTask(call(*api));
        QVERIFY(!r.value);
        QCOMPARE(r.error.value_or(QString()), expected);
    }

    // A connection lost after the request went out fails the call; the transport must not send it
    // again by itself, or a lost answer books a sale several times.
    void lostAnswer_sendsOnceAndFails_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Operation>("call");
        QTest::newRow("sale") << QByteArray("POST") << QByteArray("/api/cashier/sales/create/")
                              << Operation([](ApiService& a) {
                                     return a.createSale(Json{{"items", Json::array()}});
                                 });
        QTest::newRow("return") << QByteArray("POST") << QByteArray("/api/cashier/returns/process/")
                                << Operation([](ApiService& a) { return a.processReturn(Json::object()); });
        QTest::newRow("stats") << QByteArray("GET") << QByteArray("/api/cashier/stats/")
                               << Operation([](ApiService& a) { return a.getStats(); });
    }
    void lostAnswer_sendsOnceAndFails() {
        QFETCH(Operation, call);
        // With neither pieces nor an upstream set, this server reads the request and aborts the
        // connection.
        DroppingServer dropping;
        ApiSettings s = settingsFor(*server);
        s.baseUrl = QUrl(dropping.baseUrl(), QUrl::StrictMode);
        // Address and CA change together, because each server makes a CA of its own. With the old
        // CA the handshake would fail and no request would be counted.
        s.extraCaFile = dropping.caFile();
        ApiService droppingApi(s, store);
        const auto r = runTask(call(droppingApi));
        QVERIFY(!r.value);
        QCOMPARE(
            r.error.value_or(QString()),
            QStringLiteral("Connection closed before the server answered; the request was not sent again"));
        // The wait has to run the event loop: the server lives on this thread and could not count
        // a second request during a plain sleep.
        QTest::qWait(300); // a re-send would arrive by now
        QCOMPARE(dropping.requestCount(), 1);
    }

    // However a server frames its answer and however the pieces arrive, the call reads it
    // whole, or fails with a clear text and never takes a part for the whole.
    void answerFraming_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("expected"); // the answer's "a", or the failure's text
        // Ends after a header line and not after a blank one, so a row can add its framing headers
        // or close the head itself.
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        const QString notHttp = QStringLiteral("The server's answer is not valid HTTP");
        // The cuts fall inside the status code, a header name and the body, whose seven bytes
        // match the length.
        QTest::newRow("length, split in the head")
            << QList<QByteArray>{"HTTP/1.1 20", "0 OK\r\nContent-Len", "gth: 7\r\n\r\n{\"a\":", "1}"} << "1";
        // The chunks are 3 and 4 bytes and join to the 7-byte {"a":2}. One cut falls between a
        // carriage return and its line feed, which a reader looking at single pieces would miss.
        QTest::newRow("chunked, with an extension and a trailer")
            << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\n{\"a", "\r\n4\r\n\":2}\r",
                                 "\n0\r\nX-T: 1\r\n\r\n"}
            << "2";
        // With neither a length nor chunks, the close itself marks the end of the body.
        QTest::newRow("until the close") << QList<QByteArray>{ok + "\r\n{\"a\"", ":3}"} << "3";
        QTest::newRow("bare line feeds")
            << QList<QByteArray>{"HTTP/1.0 200 OK\nContent-Length: 7\n\n{\"a\":4}"} << "4";
        // The interim answer has a head of its own and no body, so the reader has to start over at
        // the next status line.
        QTest::newRow("after 100 Continue")
            << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n", ok + "Content-Length: 7\r\n\r\n{\"a\":5}"}
            << "5";
        QTest::newRow("bytes after the answer are not read")
            << QList<QByteArray>{ok + "Content-Length: 7\r\n\r\n{\"a\":6}garbage"} << "6";
        // Read as hexadecimal, 0x7 would fit the body exactly, so this row passes only if the
        // length must be plain decimal digits.
        QTest::newRow("hex length") << QList<QByteArray>{ok + "Content-Length: 0x7\r\n\r\n{\"a\":7}"}
                                    << notHttp;
        // The blank after the brace makes the body fit both lengths: 7 bytes without it, 8 with
        // it. The disagreement alone has to fail the call.
        QTest::newRow("two lengths")
            << QList<QByteArray>{ok + "Content-Length: 7\r\nContent-Length: 8\r\n\r\n{\"a\":8} "} << notHttp;
        QTest::newRow("not a status line") << QList<QByteArray>{"HTTP/1.1 2x0 OK\r\n\r\n"} << notHttp;
        QTest::newRow("bad chunk size")
            << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"} << notHttp;
        // 70 bytes are promised and 5 arrive. Here the early close is an error, unlike in the row
        // where the close ends the body.
        QTest::newRow("cut in the body")
            << QList<QByteArray>{ok + "Content-Length: 70\r\n\r\n{\"a\":"}
            << QStringLiteral("Connection closed before the whole answer arrived");
        QTest::newRow("cut in a chunk")
            << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\n7\r\n{\"a\":"}
            << QStringLiteral("Connection closed before the whole answer arrived");
        // The filler holds no line end, so the head never finishes. It must fail as bad HTTP and
        // not as an answer cut short.
        QTest::newRow("head without end") << QList<QByteArray>{ok + QByteArray(70 * 1024, 'x')} << notHttp;
        // Past the cap on an answer kept whole (1 MB here): it is not read to its end.
        const QString tooLarge = QStringLiteral("The server's answer is larger than 1 MB");
        // The text around the filler takes 8 bytes, so the body is exactly the 3000000 announced
        // and only its size can fail it.
        QTest::newRow("larger than the cap")
            << QList<QByteArray>{ok + "Content-Length: 3000000\r\n\r\n{\"a\":\"" +
                                 QByteArray(3000000 - 8, 'x') + "\"}"}
            << tooLarge;
        QTest::newRow("larger than the cap, in chunks, without end")
            << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\n",
                                 QByteArray("100000\r\n") + QByteArray(0x100000, ' ') + "\r\n",
                                 QByteArray("100000\r\n") + QByteArray(0x100000, ' ') + "\r\n"}
            << tooLarge;
    }
    void answerFraming() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, expected);
        DroppingServer raw;
        raw.answerWith(pieces);
        ApiSettings s = settingsFor(*server);
        s.baseUrl = QUrl(raw.baseUrl(), QUrl::StrictMode);
        s.extraCaFile = raw.caFile();
        s.answerMaxBytes = 1024 * 1024;
        // The temporary service lives until the end of this full expression, so until runTask()
        // returns. Keeping only the task and running it on a later line would leave it without its
        // service.
        const auto r = runTask(ApiService(s, store).getStats());
        // One column serves both kinds of row: a value is compared as digits, a failure by its
        // text.
        if (r.value) {
            QCOMPARE(QString::number((*r.value)["a"].get<int>()), expected);
        } else {
            QCOMPARE(r.error.value_or(QString()), expected);
        }
        // A malformed or cut answer must not lead to a second request either.
        QCOMPARE(raw.requestCount(), 1);
    }

    void slowServer_timesOutOnce() {
        ApiSettings s = settingsFor(*server);
        // Far above a handshake on a loaded machine: the request is at the server when it ends.
        s.transferTimeoutMs = 2000;
        Answer slow{200, "application/json", R"({"receipt":{}})"};
        // Held and not merely delayed, so the answer cannot come before the timeout however slow
        // the machine is.
        slow.held = true;
        server->answer("POST", "/api/cashier/sales/create/", slow);
        const auto r = runTask(ApiService(s, store).createSale(Json::object()));
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("No answer from the server within 2 s"));
        // The request did arrive, so this is a wait for the answer that ran out and not a
        // connection that failed.
        QCOMPARE(server->requestsTo("/api/cashier/sales/create/").size(), size_t(1));
        // Lets the waiting handler finish before the log is looked at again.
        server->release();
        QTest::qWait(300); // a re-send would arrive by now
        QCOMPARE(server->requestsTo("/api/cashier/sales/create/").size(), size_t(1));
    }

    void idempotencyKey_goesOutOnlyWhenGiven() {
        server->answerJson("POST", "/api/cashier/sales/create/", R"({"receipt":{}})");
        server->answerJson("POST", "/api/cashier/returns/process/", R"({"receipt":{}})");
        QVERIFY(runTask(api->createSale(Json::object(), QStringLiteral("k-1"))).value);
        QVERIFY(runTask(api->createSale(Json::object())).value);
        QVERIFY(runTask(api->processReturn(Json::object(), QStringLiteral("k-2"))).value);
        const auto sales = server->requestsTo("/api/cashier/sales/create/");
        QCOMPARE(sales.at(0).headers.value("idempotency-key"), QByteArray("k-1"));
        // Checks that the header is absent. value() would give the same empty result for a header
        // sent blank.
        QVERIFY(!sales.at(1).headers.contains("idempotency-key"));
        // The key travels in the header alone and leaves the body as it was.
        QCOMPARE(sales.at(0).body, QByteArray("{}"));
        QCOMPARE(server->requestsTo("/api/cashier/returns/process/").at(0).headers.value("idempotency-key"),
                 QByteArray("k-2"));
    }

    // All these bodies come with status 200. Valid JSON that is not an object gives a TypeError,
    // and text that cannot be read as JSON gives a FormatException.
    void badBodies_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("list") << QByteArray("application/json") << QByteArray("[1,2]")
                              << QStringLiteral("TypeError");
        QTest::newRow("null") << QByteArray("application/json") << QByteArray("null")
                              << QStringLiteral("TypeError");
        QTest::newRow("invalid json")
            << QByteArray("application/json") << QByteArray("{\"a\":") << QStringLiteral("FormatException");
        // The byte FF occurs nowhere in valid UTF-8, so it must be refused and not replaced by a
        // substitute character.
        QTest::newRow("invalid utf-8") << QByteArray("application/json") << QByteArray("{\"a\":\"\xff\"}")
                                       << QStringLiteral("FormatException");
        QTest::newRow("empty") << QByteArray("application/json") << QByteArray()
                               << QStringLiteral("FormatException");
        // The largest double is about 1.8e308. The number is correct JSON but must not turn into
        // infinity in a total.
        QTest::newRow("number out of range")
            << QByteArray("application/json") << QByteArray(R"({"total":1e400})")
            << QStringLiteral("FormatException");
        // Copies of a value nested this deep would overflow the stack.
        QTest::newRow("nested 100 000 deep")
            << QByteArray("application/json")
            << "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
            << QStringLiteral("FormatException");
    }
    void badBodies() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, errorStart);
        server->answer("GET", "/api/cashier/metadata/", Answer{200, contentType, body});
        const auto r = runTask(api->getMetadata());
        QVERIFY(!r.value);
        // Only the kind of error is fixed; the details after it may vary.
        QVERIFY2(r.error->startsWith(errorStart), qPrintable(*r.error));
    }

    void charsetRule_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expectedName");
        const QString cyr = QStringLiteral("Молоко");
        QTest::newRow("json without charset is utf-8") << QByteArray("application/json") << cyr;
        // Each of the six letters is two bytes in UTF-8, so reading the bytes as Latin-1 gives
        // twelve characters.
        QTest::newRow("text/plain is latin-1")
            << QByteArray("text/plain") << QString::fromLatin1(cyr.toUtf8());
        // A charset that is named wins over the UTF-8 default for JSON.
        QTest::newRow("charset=latin1")
            << QByteArray("application/json; charset=latin1") << QString::fromLatin1(cyr.toUtf8());
    }
    void charsetRule() {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expectedName);
        // The bytes are the same UTF-8 for each row, so only the content type can change the name
        // that comes out.
        server->answer("GET", "/api/cashier/stats/",
                       Answer{200, contentType, QStringLiteral(R"({"name":"Молоко"})").toUtf8()});
        const auto r = runTask(api->getStats());
        QVERIFY(r.value);
        QCOMPARE(QString::fromStdString((*r.value)["name"].get<std::string>()), expectedName);
    }

    void queryAndIdAreEncoded_data() {
        QTest::addColumn<QString>("query");
        // The server reads '+' as a plus, so a blank sent in the form style, as '+', would fail
        // here.
        QTest::newRow("space and cyrillic") << QStringLiteral("молоко 3,2%");
        // Left bare, the & would end the value after "a" and the # would start a fragment. The %20
        // is part of the text, so its percent sign must be encoded too.
        QTest::newRow("delimiters") << QStringLiteral("a&b=c#d+e%20f");
        // The blank at the end has to arrive, so the query may not be trimmed.
        QTest::newRow("trailing blank") << QStringLiteral("4600000000001 ");
        QTest::newRow("hash receipt") << QStringLiteral("#S-0001");
    }
    void queryAndIdAreEncoded() {
        QFETCH(QString, query);
        server->answerJson("GET", "/api/cashier/products/search/", R"({"products":[]})");
        server->answerJson("GET", "/api/cashier/returns/search/", R"({})");
        QVERIFY(runTask(api->searchProduct(query)).value);
        QVERIFY(runTask(api->searchReturn(query)).value);
        QCOMPARE(server->requestsTo("/api/cashier/products/search/").at(0).query, query);
        QCOMPARE(server->requestsTo("/api/cashier/returns/search/").at(0).query, query);
    }
    void id_isOnePathSegment() {
        // The script is stored under the encoded path. If the slash in the id went out bare, the
        // path would match no script and get a 404.
        server->answerJson("GET", "/api/cashier/sales/a%2Fb%20c/", R"({"id":1})");
        QVERIFY(runTask(api->getSaleDetail(QStringLiteral("a/b c"))).value);
    }

    void postBody_isCompactWithJsonHeader() {
        server->answerJson("POST", "/api/cashier/sales/create/", R"({"receipt":{}})");
        Json sale = Json::object();
        sale["client_id"] = nullptr;
        // Putting quantity before name, against the alphabet, shows that keys keep the order they
        // were added in.
        sale["items"] = Json::array({Json{{"quantity", 1.0}, {"name", "Хлеб"}}});
        QVERIFY(runTask(api->createSale(sale)).value);
        const auto req = server->requestsTo("/api/cashier/sales/create/").at(0);
        // Also pins that null is written out, that 1.0 keeps its fraction, and that Cyrillic goes
        // as UTF-8 and not as escapes.
        QCOMPARE(req.body,
                 QStringLiteral(R"({"client_id":null,"items":[{"quantity":1.0,"name":"Хлеб"}]})").toUtf8());
        QCOMPARE(req.headers.value("content-type"), QByteArray("application/json"));
    }

    void login_storesTokenAndCompany_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("token");   // empty: none stored
        QTest::addColumn<QString>("company"); // empty: none stored
        QTest::newRow("both") << QByteArray(R"({"token":"t1","company_name":"ОсОО Рога"})") << true
                              << QStringLiteral("t1") << QStringLiteral("ОсОО Рога");
        // The fallback is the default company name that settingsFor() puts into the settings.
        QTest::newRow("company missing") << QByteArray(R"({"token":"t2"})") << true << QStringLiteral("t2")
                                         << QStringLiteral("Демо-компания");
        QTest::newRow("company null") << QByteArray(R"({"token":"t3","company_name":null})") << true
                                      << QStringLiteral("t3") << QStringLiteral("Демо-компания");
        // A company without a token must not be stored, so a failed login leaves no trace of it.
        QTest::newRow("token missing")
            << QByteArray(R"({"company_name":"X"})") << false << QString() << QString();
        QTest::newRow("token not text") << QByteArray(R"({"token":5})") << false << QString() << QString();
        // The token is stored before the company is checked, so this failure leaves the token
        // behind with no company beside it.
        QTest::newRow("company not text keeps token")
            << QByteArray(R"({"token":"t4","company_name":7})") << false << QStringLiteral("t4") << QString();
    }
    void login_storesTokenAndCompany() {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, token);
        QFETCH(QString, company);
        server->answerJson("POST", "/api/auth/login/", body);
        const auto r = runTask(api->login(QStringLiteral("кассир"), QStringLiteral("p@ss word")));
        QCOMPARE(r.value.has_value(), ok);
        if (!ok) {
            QVERIFY(r.error->startsWith(QLatin1String("TypeError")));
        }
        // There are two layers of optional here: the outer one says that the read succeeded, the
        // inner one whether a token is stored.
        const auto stored = runTask(store->readToken());
        QCOMPARE(stored.value->value_or(QString()), token);
        QCOMPARE(store->companyName().value_or(QString()), company);
        const auto req = server->requestsTo("/api/auth/login/").at(0);
        QCOMPARE(req.body, QStringLiteral(R"({"username":"кассир","password":"p@ss word"})").toUtf8());
        // Login sends no such header at all, unlike the other calls, which send "Token null" when
        // nothing is stored.
        QVERIFY(!req.headers.contains("authorization"));
    }
    void login_refusedStoresNothing() {
        // The refusal carries a token on purpose: the status has to be checked before the body is
        // used.
        server->answerJson("POST", "/api/auth/login/", R"({"token":"x"})", 401);
        const auto r = runTask(api->login(QString(), QString()));
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("Exception: Ошибка авторизации"));
        QVERIFY(!runTask(store->readToken()).value->has_value());
        // Empty credentials go out as empty strings, not as null, and it is the server that turns
        // them down.
        QCOMPARE(server->requestsTo("/api/auth/login/").at(0).body,
                 QByteArray(R"({"username":"","password":""})"));
    }

    // Calls in turn and calls at once each open a connection of their own.
    void everyCall_hasItsOwnConnection() {
        server->answerJson("GET", "/api/cashier/stats/", "{}");
        for (int i = 0; i < 3; ++i) {
            QVERIFY(runTask(api->getStats()).value);
        }
        // QCoro tasks start running when they are called, so all three are under way before the
        // loop below waits for the first.
        std::vector<QCoro::Task<Json>> together;
        for (int i = 0; i < 3; ++i) {
            together.push_back(api->getStats());
        }
        for (auto& t : together) {
            QVERIFY(runTask(std::move(t)).value);
        }
        std::set<int> ports;
        int resumed = 0;
        for (const auto& r : server->requestsTo("/api/cashier/stats/")) {
            ports.insert(r.remotePort);
            QCOMPARE(r.headers.value("connection"), QByteArray("close"));
            resumed += r.resumed;
        }
        // Three calls in turn and three at once make six requests. A connection used twice would
        // repeat a port and shrink the set.
        QCOMPARE(ports.size(), size_t(6));
        // Every connection after the first resumes the TLS session instead of a full key
        // exchange, those made at once included.
        QVERIFY(!server->requestsTo("/api/cashier/stats/").at(0).resumed);
        // Six connections less the first, which had no session to resume.
        QCOMPARE(resumed, 5);
    }

    void transportFailures() {
        Answer dropped;
        dropped.dropConnection = true;
        server->answer("GET", "/api/cashier/stats/", dropped);
        // The server breaks off before the first body byte. Only a failure with some text is asked
        // for, not its wording.
        auto r = runTask(api->getStats());
        QVERIFY(!r.value);
        QVERIFY(r.error && !r.error->isEmpty());

        ApiSettings closed = settingsFor(*server);
        // Nothing is expected to listen on port 1, so the connection is refused at once and no
        // timeout is needed.
        closed.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:1/api"));
        r = runTask(ApiService(closed, store).getStats());
        QVERIFY(!r.value);
        QVERIFY(r.error->contains(QLatin1String("refused"), Qt::CaseInsensitive));
    }

    void certificateFromAnotherCa_isRefused() {
        TestServer other;
        ApiSettings s = settingsFor(*server);
        // Only the address changes. The trusted CA is still that of the first server, and the
        // second one has its own.
        s.baseUrl = QUrl(other.baseUrl());
        // A good answer is ready, so the call would succeed if the certificate were accepted.
        other.answerJson("GET", "/api/cashier/stats/", "{}");
        const auto r = runTask(ApiService(s, store).getStats());
        QVERIFY(!r.value);
        // The handshake fails before the request is written, so neither the path nor the token
        // reaches the other server.
        QVERIFY(other.requests().empty());
    }

    // A call must not keep the trust of an earlier call.
    void tlsSettings_areEachCallsOwn() {
        server->answerJson("GET", "/api/cashier/stats/", "{}");
        ApiSettings untrusting = settingsFor(*server);
        // This leaves only the system's roots, which do not include the CA made for this test.
        untrusting.extraCaFile.clear();
        QVERIFY(runTask(api->getStats()).value);
        QVERIFY(!runTask(ApiService(untrusting, store).getStats()).value);
        // The refusal in between must not spoil the trust of the next call either.
        QVERIFY(runTask(api->getStats()).value);
        // Of the three calls, the two trusted ones reached the server.
        QCOMPARE(server->requestsTo("/api/cashier/stats/").size(), 2u);
    }

    // A call right after another, with other trust, must not inherit the earlier call's
    // connection or TLS session: its ticket is kept per server and trust.
    void tlsSettings_holdRightAfterATrustedCall() {
        server->answerJson("GET", "/api/cashier/stats/", "{}");
        ApiSettings untrusting = settingsFor(*server);
        untrusting.extraCaFile.clear();
        ApiService stranger(untrusting, store);
        int refused = 0;
        // The captures live in the closure and not in the coroutine's frame, so the closure needs
        // a name that outlasts the run. Calling an unnamed lambda in a line of its own would leave
        // the references dangling at the first resume.
        const auto pairs = [&]() -> QCoro::Task<bool> {
            // Both calls run in one coroutine, so the second starts as soon as the first is done.
            // Ten rounds give a leftover connection or session many chances to show.
            for (int i = 0; i < 10; ++i) {
                co_await api->getStats();
                try {
                    co_await stranger.getStats();
                } catch (const std::exception&) {
                    ++refused;
                }
            }
            // runTask() keeps the result in an optional, which cannot hold void, so the coroutine
            // returns a value.
            co_return true;
        };
        QVERIFY(runTask(pairs()).value);
        QCOMPARE(refused, 10);
        // Twenty calls were made and ten arrived, so no refused call got as far as sending its
        // request.
        QCOMPARE(server->requestsTo("/api/cashier/stats/").size(), 10u);
    }

    // The private CA is trusted besides the system's roots, not instead of them. Qt looks
    // those up on demand only while nothing has replaced its own list, which is all a
    // configuration shows of it.
    void extraCa_keepsTheSystemRoots() {
        const ApiSettings s = settingsFor(*server);
        const auto made = runTask(s.tlsConfiguration());
        QVERIFY(made.value);
        const QSslConfiguration tls = *made.value;
        const QList<QSslCertificate> trusted = tls.caCertificates();
        // value(0) gives a null certificate if the file could not be read, and the next check then
        // fails with no index out of range.
        const QSslCertificate extra = QSslCertificate::fromPath(s.extraCaFile).value(0);
        QVERIFY(!extra.isNull() && trusted.contains(extra));
        for (const auto& cert : QSslConfiguration::defaultConfiguration().caCertificates()) {
            QVERIFY(trusted.contains(cert));
        }
        QSslConfiguration listed = tls;
        // Setting the list, even to the same certificates, turns the lookup on demand off. The two
        // configurations therefore differ only as long as tls still has it on.
        listed.setCaCertificates(trusted);
        QVERIFY(listed != tls);
    }

    void tokenFile_isOwnerOnly() {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps access in ACLs; the per-user AppData folder is the owner's alone");
#endif
        QVERIFY(runVoid(store->writeToken(QStringLiteral("secret"))));
        // The temporary store has the keychain turned off and its fallback folder at "data", so
        // the token ends up in this file.
        const QString path = dir->filePath(QStringLiteral("data/session-token"));
        QVERIFY(QFile::exists(path));
        // The mask leaves out the owner's own bits. Mode 0600 gives the empty set and passes,
        // while 0640 would leave ReadGroup standing.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }
};

// Sets up a core application without a GUI: the tests need its event loop for tasks and sockets
// but no display.
QTEST_GUILESS_MAIN(TestApiService)
#include "tst_api_service.moc"
