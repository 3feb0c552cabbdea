// The returns screen's state without widgets, against the in-process HTTPS server.
#include "fixtures.h"
#include "screens/returns/return_screen_state.h"
#include "services/till_journal.h"
#include "services/till_sender.h"

#include <QRegularExpression>
#include <QTest>
#include <QUuid>

using namespace orvel;
using namespace orvel::testing;

namespace {

// The server files its answers and recorded requests under these paths, so setting an answer and
// looking up what was sent must both use the same constant.
const QByteArray kMetadataPath = "/api/cashier/metadata/";
const QByteArray kSearchPath = "/api/cashier/returns/search/";
const QByteArray kProcessPath = "/api/cashier/returns/process/";

// One id is a number and the other is text, and quantities come both as 2.0 and as 3, so searches
// with this answer cover each spelling. Nothing has gone back yet, which leaves max_returnable
// equal to quantity_sold.
const QByteArray kFound =
    R"({"sale":{"id":42,"sale_number":"S-000042","status":"PAID","total_amount":"450.00"},
    "items":[{"id":17,"name":"Молоко","price":150,"quantity_sold":2.0,"returned_quantity":0.0,"max_returnable":2.0},
             {"id":"x-9","name":"Хлеб","price":99.99,"quantity_sold":3,"returned_quantity":0,"max_returnable":3}]})";

// The first account's is_default is the text "true" and the second's is a boolean. The state must
// pick 11, so neither taking the first account nor accepting the text would pass.
const QByteArray kAccounts = R"({"accounts":[{"id":10,"name":"Касса","balance":0,"is_default":"true"},
    {"id":11,"name":"Банк","balance":"10.00","is_default":true}]})";

} // namespace

// Each test builds its own Fixture, puts an answer on the server, drives the state as the screen
// would, and then compares the state's values, the signals it emitted and the requests the server
// recorded. The answer has to be in place before the call that fetches it, and a sale has to be
// found before quantities are typed. A slot ending in _data supplies rows to the slot of the same
// name, which QtTest runs once per row with a new Fixture.
class TestReturnState : public QObject {
    Q_OBJECT

    struct Fixture {
        // The order of these members matters: the store is made from dir, and the state from the
        // server's settings and the store. Members are destroyed in reverse, so the state goes
        // before the server, directory and store it was built on.
        TestServer server;
        QTemporaryDir dir;
        std::shared_ptr<SessionStore> store = makeTempStore(dir);
        std::unique_ptr<ReturnScreenState> state;
        QStringList notices;
        QList<Json> receipts;

        // The lambdas hold this, so a Fixture must stay where it was built. Connecting here,
        // before a test makes any call, means that no notice or receipt is missed.
        Fixture() {
            state = std::make_unique<ReturnScreenState>(settingsFor(server), store);
            QObject::connect(state.get(), &ReturnScreenState::notice,
                             [this](const QString& t) { notices.append(t); });
            QObject::connect(state.get(), &ReturnScreenState::returnReceiptRequested,
                             [this](const Json& r) { receipts.append(r); });
        }
        // Runs a whole search and returns when it has ended. A failing QVERIFY leaves only this
        // helper, not the test that called it, so the test goes on to its own checks and may
        // report more failures.
        void find(const QString& number = QStringLiteral("#42"), const QByteArray& answer = kFound,
                  int status = 200) {
            server.answer("GET", kSearchPath, Answer{status, "application/json", answer});
            state->setReceiptNumber(number);
            QVERIFY(runVoid(state->_search()));
        }
        void loadAccounts(const QByteArray& body = kAccounts) {
            server.answerJson("GET", kMetadataPath, body);
            QVERIFY(runVoid(state->_loadAccounts()));
        }
        // Waits for the state's own task. When a TillSender is in use, tests also wait for busy()
        // to clear before they look at the outcome.
        void send() { QVERIFY(runVoid(state->_processReturn())); }
        QByteArray sentBody(int i = 0) const { return server.requestsTo(kProcessPath).at(size_t(i)).body; }
    };

private slots:
    void refund_data() {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("refund");
        QTest::newRow("150 x 2") << QByteArray(R"([{"id":1,"price":150,"max_returnable":5}])")
                                 << QStringList{"2"} << QStringLiteral("300.00");
        QTest::newRow("99.99 x 3") << QByteArray(R"([{"id":1,"price":99.99,"max_returnable":5}])")
                                   << QStringList{"3"} << QStringLiteral("299.97");
        // In binary floating point 0.1 + 0.2 gives 0.30000000000000004, so this row pins the
        // rounding to two decimals in the text.
        QTest::newRow("0.1 + 0.2")
            << QByteArray(
                   R"([{"id":1,"price":0.1,"max_returnable":5},{"id":2,"price":0.2,"max_returnable":5}])")
            << QStringList{"1", "1"} << QStringLiteral("0.30");
        // The typed 10 is cut to the 3 that may still go back, and 3 x 150 gives 450.00.
        QTest::newRow("bounded by max_returnable")
            << QByteArray(R"([{"id":1,"price":150,"max_returnable":3}])") << QStringList{"10"}
            << QStringLiteral("450.00");
        QTest::newRow("fraction") << QByteArray(R"([{"id":1,"price":100,"max_returnable":3}])")
                                  << QStringList{"1.5"} << QStringLiteral("150.00");
        // Only a point separates decimals: "1,5" is neither 1.5 nor 1 but 0. All three lines cost
        // 100, so a quantity read from any of them would show in the sum.
        QTest::newRow("comma, letters, empty read as 0")
            << QByteArray(R"([{"id":1,"price":100,"max_returnable":3},{"id":2,"price":100,"max_returnable":3},
                             {"id":3,"price":100,"max_returnable":3}])")
            << QStringList{"1,5", "abc", ""} << QStringLiteral("0.00");
        QTest::newRow("negative stored as 0") << QByteArray(R"([{"id":1,"price":100,"max_returnable":3}])")
                                              << QStringList{"-2"} << QStringLiteral("0.00");
        // A price sent as text is not converted. The line stays on screen, but 2 x "100" adds
        // nothing to the refund.
        QTest::newRow("price of another type counts 0")
            << QByteArray(R"([{"id":1,"price":"100","max_returnable":3}])") << QStringList{"2"}
            << QStringLiteral("0.00");
    }
    void refund() {
        QFETCH(QByteArray, items);
        QFETCH(QStringList, typed);
        QFETCH(QString, refund);
        Fixture f;
        // The row's items are pasted into a minimal sale. Quantities are then typed by position,
        // so typed must not hold more entries than items.
        f.find(QStringLiteral("1"), R"({"sale":{"id":1},"items":)" + items + "}");
        for (int i = 0; i < typed.size(); ++i) {
            f.state->setQuantityText(i, typed[i]);
        }
        QCOMPARE(f.state->refundText(), refund);
    }

    void requestBody_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("refundTyped"); // empty: as worked out
        QTest::addColumn<QByteArray>("body");
        // The refund is 2 x 150 = 300.0. The second line has quantity 0 and is left out of items
        // altogether. Bodies are compared byte for byte, so the order of the keys and the ".0" of
        // whole numbers are pinned as well.
        QTest::newRow("cash") << QStringLiteral("CASH") << QString()
                              << QByteArray(R"({"sale_id":42,"items":{"17":2.0},"refund_amount":300.0,)"
                                            R"("account_id":null,"reason":"Брак"})");
        QTest::newRow("account") << QStringLiteral("ACCOUNT") << QString()
                                 << QByteArray(R"({"sale_id":42,"items":{"17":2.0},"refund_amount":300.0,)"
                                               R"("account_id":11,"reason":"Брак"})");
        // ACCOUNT-NONE is a label of this test: it skips loading the accounts, and the method is
        // then set to ACCOUNT. With the refund at 0.0 the return goes out with a null account_id,
        // whereas checks_inTheirOrder_noRequest shows the same lack of an account stopping a
        // refund above zero.
        QTest::newRow("refund emptied, account method without an account is then fine")
            << QStringLiteral("ACCOUNT-NONE") << QStringLiteral("")
            << QByteArray(
                   R"({"sale_id":42,"items":{"17":2.0},"refund_amount":0.0,"account_id":null,"reason":"Брак"})");
        // The typed 250.5 replaces the 300.0 that the quantities give.
        QTest::newRow("refund typed by hand")
            << QStringLiteral("CASH") << QStringLiteral("250.5")
            << QByteArray(R"({"sale_id":42,"items":{"17":2.0},"refund_amount":250.5,)"
                          R"("account_id":null,"reason":"Брак"})");
    }
    void requestBody() {
        QFETCH(QString, method);
        QFETCH(QString, refundTyped);
        QFETCH(QByteArray, body);
        Fixture f;
        if (method != QLatin1String("ACCOUNT-NONE")) {
            f.loadAccounts();
        }
        f.find();
        f.state->setQuantityText(0, QStringLiteral("2"));
        f.state->setQuantityText(1, QStringLiteral("0"));
        // The spaces and the newline must be gone from the body, where the reason is the bare
        // word.
        f.state->setReason(QStringLiteral("  Брак \n"));
        f.state->setMethod(method.startsWith(QLatin1String("ACCOUNT")) ? QStringLiteral("ACCOUNT")
                                                                       : QStringLiteral("CASH"));
        // The test is for null, not for empty. QString() is null and leaves the amount as worked
        // out, while QStringLiteral("") is empty but not null, so the field really is emptied. It
        // comes after the quantities, so the typed amount is the last one written.
        if (!refundTyped.isNull()) {
            f.state->setRefundText(refundTyped);
        }
        f.server.answerJson("POST", kProcessPath, R"({"receipt":{"refund_amount":"300.00"}})");
        f.send();
        QCOMPARE(f.sentBody(), body);
        QCOMPARE(f.notices, QStringList{QStringLiteral("Возврат успешно оформлен!")});
        // The receipt object in the answer is what has to be passed on, once per return.
        QCOMPARE(f.receipts.size(), 1);
        // The screen empties for the next return; method and account carry over.
        QVERIFY(!f.state->sale() && f.state->lines().isEmpty() && f.state->receiptNumber().isEmpty());
        // The key goes with the sale it was made for, so the next return cannot be sent under it.
        QVERIFY(f.state->returnKey().isEmpty());
    }

    void checks_inTheirOrder_noRequest() {
        Fixture f;
        f.find();
        // Two things are wrong at once here, the missing quantity and the missing account. The
        // first press must name only the quantity; the account comes up once that is mended.
        f.state->setMethod(QStringLiteral("ACCOUNT")); // no accounts loaded: none selected
        f.state->setRefundText(QStringLiteral("100"));
        f.send();
        QCOMPARE(f.notices, QStringList{QStringLiteral("Укажите количество для возврата")});
        f.state->setQuantityText(0, QStringLiteral("1"));
        f.send();
        // value(1) gives an empty string if the second notice did not come, so the comparison
        // fails instead of reading past the end of the list.
        QCOMPARE(f.notices.value(1), QStringLiteral("Выберите счет для списания средств"));
        QVERIFY(f.server.requestsTo(kProcessPath).empty());
    }

    void refusal_keepsEverything_andTheKey() {
        Fixture f;
        f.loadAccounts();
        f.find();
        const QString key = f.state->returnKey();
        // QUuid::fromString gives a null id for text it cannot parse, so this proves that the key
        // is a well-formed UUID.
        QVERIFY(!QUuid::fromString(key).isNull());
        // Typed as 10 but held to the 2 that may go back, which is why 2.0 and 300.00 are expected
        // after the refusal.
        f.state->setQuantityText(0, QStringLiteral("10"));
        f.state->setReason(QStringLiteral("Брак"));
        f.state->setMethod(QStringLiteral("ACCOUNT"));
        f.server.answer("POST", kProcessPath, Answer{400, "application/json", R"({"detail":"Нельзя"})"});
        f.send();
        QCOMPARE(f.notices.value(0),
                 QStringLiteral(R"(Ошибка: Exception: Failed to process return: {"detail":"Нельзя"})"));
        QVERIFY(f.state->sale());
        QCOMPARE(f.state->lines()[0].returnQty, 2.0);
        QCOMPARE(f.state->refundText(), QStringLiteral("300.00"));
        QCOMPARE(f.state->reason(), QStringLiteral("Брак"));
        QCOMPARE(f.state->method(), QStringLiteral("ACCOUNT"));
        QVERIFY(!f.state->busy());
        // The second press is the same return to the server.
        f.server.answerJson("POST", kProcessPath, R"({"receipt":{}})");
        f.send();
        const auto sent = f.server.requestsTo(kProcessPath);
        // An unchanged return must repeat both key and body. A new key would make the second press
        // look like a different return, and a changed body would put other contents under the same
        // key.
        QCOMPARE(sent.at(0).headers.value("idempotency-key"), key.toLatin1());
        QCOMPARE(sent.at(1).headers.value("idempotency-key"), key.toLatin1());
        QCOMPARE(sent.at(0).body, sent.at(1).body);
    }

    // With the till journal: a refused return stays on screen to be mended, and the next press
    // is another return under another key; a return whose answer is lost stays in the journal
    // as it went (the form is cleared so that nothing changed goes under its key) and is
    // delivered once, with its key and body, when the server answers.
    void journal_refusedStays_lostGoesLaterAsItWent() {
        Fixture f;
        // The sender works through a plain pointer to the journal, so the journal is declared
        // first and outlives it.
        auto journal = TillJournal::open(f.dir.filePath(QStringLiteral("till.journal"))).journal;
        TillSender sender(journal.get(), settingsFor(f.server), f.store);
        // The delay is far longer than the test, so the sender does not retry by itself and the
        // third request comes from kick() below.
        sender.setRetryDelay(3600 * 1000);
        f.state->useSender(&sender);
        f.loadAccounts();
        f.find();
        const QString first = f.state->returnKey();
        f.state->setQuantityText(0, QStringLiteral("1"));
        f.server.answer("POST", kProcessPath, Answer{400, "application/json", R"({"detail":"Нельзя"})"});
        f.send();
        QTRY_VERIFY(!f.state->busy());
        QVERIFY(f.notices.last().contains(QStringLiteral("Нельзя")));
        QVERIFY(f.state->sale());
        // Without a sender the key survives a refusal, as refusal_keepsEverything_andTheKey shows;
        // with one it has to change.
        QVERIFY(f.state->returnKey() != first);
        QVERIFY(journal->entries().empty());

        Answer lost;
        lost.dropConnection = true;
        f.server.answer("POST", kProcessPath, lost);
        // Read before the press, because a lost answer clears the form and its key with it.
        const QString second = f.state->returnKey();
        f.send();
        QTRY_VERIFY(!f.state->busy());
        QVERIFY(f.notices.last().startsWith(QStringLiteral("Ответ сервера не получен")));
        QVERIFY(!f.state->sale());
        QCOMPARE(sender.waitingCount(), 1);
        // Replaces the dropped connection before the kick, so that this attempt gets an answer.
        f.server.answerJson("POST", kProcessPath, R"({"receipt":{"sale_number":"S-42"}})");
        sender.kick();
        QTRY_COMPARE(sender.waitingCount(), 0);
        const auto sent = f.server.requestsTo(kProcessPath);
        // The three are the refused return, the one whose answer was lost and its later delivery;
        // the last two must match in key and body.
        QCOMPARE(sent.size(), size_t(3));
        QCOMPARE(sent[2].headers.value("idempotency-key"), second.toLatin1());
        QCOMPARE(sent[2].body, sent[1].body);
        // A delivered return stays in the journal as Booked. It is at index 0 because the refused
        // one left no entry.
        QCOMPARE(journal->entries().at(0).kind, TillJournal::Kind::Return);
        QCOMPARE(journal->entries().at(0).state, TillJournal::State::Booked);
    }

    // A sale whose every line went back already offers no return, and a press sends nothing.
    void fullyReturned_offersNothing() {
        Fixture f;
        f.find(QStringLiteral("#42"),
               R"({"sale":{"id":42},"items":[{"id":17,"price":150,"quantity_sold":2,"returned_quantity":2,
                   "max_returnable":0},{"id":18,"price":1,"max_returnable":"2"}]})");
        QVERIFY(f.state->fullyReturned());
        f.send();
        QCOMPARE(f.notices, QStringList{QStringLiteral("Все товары по этому чеку уже возвращены")});
        QVERIFY(f.server.requestsTo(kProcessPath).empty());
        // The flag follows the sale on screen and has to drop once a sale with returnable lines is
        // found.
        f.find();
        QVERIFY(!f.state->fullyReturned());
    }

    void secondSearch_resetsLinesAndReason_keepsMethodAndAccount() {
        Fixture f;
        f.loadAccounts();
        QVERIFY(f.state->selectedAccount() == Json(11)); // a "true" in text is not true
        f.find();
        const QString firstKey = f.state->returnKey();
        f.state->setQuantityText(0, QStringLiteral("1"));
        f.state->setReason(QStringLiteral("Брак"));
        f.state->setMethod(QStringLiteral("ACCOUNT"));
        // Account 10 is not the default, so finding it still selected later shows that the choice
        // was kept and not made anew.
        f.state->setSelectedAccount(10);
        f.find(QStringLiteral("  1024  "));
        QCOMPARE(f.server.requestsTo(kSearchPath).back().query, QStringLiteral("1024"));
        QCOMPARE(f.state->lines()[0].returnQty, 0.0);
        QCOMPARE(f.state->reason(), QString());
        QCOMPARE(f.state->refundText(), QStringLiteral("0.00"));
        QCOMPARE(f.state->method(), QStringLiteral("ACCOUNT"));
        QVERIFY(f.state->selectedAccount() == Json(10));
        // Both searches get the same sale in answer, yet the key differs: it belongs to one
        // showing of a sale, not to the sale's id.
        QVERIFY(f.state->returnKey() != firstKey);
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("saleShown");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::newRow("found with #") << QStringLiteral("#42") << 200 << kFound << true << 2 << QString();
        // The items are taken even though there is no sale, hence one line beside the notice.
        QTest::newRow("sale null: says so")
            << QStringLiteral("1") << 200 << QByteArray(R"({"sale":null,"items":[{"id":1}]})") << false << 1
            << QStringLiteral("Чек не найден");
        QTest::newRow("no sale at all: says so")
            << QStringLiteral("1") << 200 << QByteArray(R"({"items":[]})") << false << 0
            << QStringLiteral("Чек не найден");
        // The sale itself is well formed here, but an answer that fails in part is dropped whole,
        // so no sale shows.
        QTest::newRow("no items") << QStringLiteral("1") << 200 << QByteArray(R"({"sale":{"id":1}})") << false
                                  << 0
                                  << QStringLiteral("Ошибка: TypeError: the answer has no list \"items\"");
        QTest::newRow("item not an object")
            << QStringLiteral("1") << 200 << QByteArray(R"({"sale":{"id":1},"items":[3]})") << false << 0
            << QStringLiteral("Ошибка: TypeError: an element of \"items\" is not an object");
        QTest::newRow("sale a number")
            << QStringLiteral("1") << 200 << QByteArray(R"({"sale":5,"items":[]})") << false << 0
            << QStringLiteral("Ошибка: TypeError: \"sale\" is not an object");
        QTest::newRow("refused") << QStringLiteral("#9") << 404 << QByteArray(R"({"detail":"нет"})") << false
                                 << 0
                                 << QStringLiteral(
                                        R"(Ошибка: Exception: Sale not found or error: {"detail":"нет"})");
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, saleShown);
        QFETCH(int, lines);
        QFETCH(QString, notice);
        Fixture f;
        f.find(query, answer, status);
        // A bare # in a URL starts the fragment, which is not sent to a server. Getting "#42" back
        // proves that it was percent-encoded.
        QCOMPARE(f.server.requestsTo(kSearchPath).at(0).query, query);
        QCOMPARE(bool(f.state->sale()), saleShown);
        QCOMPARE(int(f.state->lines().size()), lines);
        QCOMPARE(f.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        QVERIFY(!f.state->busy());
    }

    void blankNumber_orEnterWhileSearching_sendsNothingMore() {
        Fixture f;
        f.state->setReceiptNumber(QStringLiteral("   "));
        QVERIFY(runVoid(f.state->_search()));
        QVERIFY(f.server.requests().empty());
        Answer slow{200, "application/json", kFound};
        // The delay keeps the first search open long enough for the second call to meet it.
        slow.delay = std::chrono::milliseconds(300);
        f.server.answer("GET", kSearchPath, slow);
        f.state->setReceiptNumber(QStringLiteral("42"));
        auto first = f.state->_search();
        // Busy is set before the call returns, with no turn of the event loop between, so a quick
        // second Enter finds it on.
        QVERIFY(f.state->busy());
        QVERIFY(runVoid(f.state->_search()));
        QTRY_VERIFY(!f.state->busy());
        QCOMPARE(f.server.requestsTo(kSearchPath).size(), size_t(1));
    }

    void closedWhileSending_nothingApplied() {
        // Turns any warning logged from here on into a failure, so trouble while the state is torn
        // down cannot pass unnoticed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Fixture f;
        f.find();
        f.state->setQuantityText(0, QStringLiteral("1"));
        Answer slow{200, "application/json", R"({"receipt":{}})"};
        slow.held = true;
        f.server.answer("POST", kProcessPath, slow);
        auto sending = f.state->_processReturn();
        // Waits until the request has reached the server; destroying the state sooner would not
        // test an answer that comes late.
        QTRY_COMPARE(f.server.requestsTo(kProcessPath).size(), size_t(1));
        f.state.reset();
        QVERIFY(lateAnswerCameBack(f.server, kProcessPath));
        // The task has to finish even though its state is gone, or whoever awaits it would hang.
        QVERIFY(sending.isReady());
        QVERIFY(f.notices.isEmpty());
        QVERIFY(f.receipts.isEmpty());
    }

    void accounts_failOrOddTypes_leaveNoneSelected() {
        Fixture f;
        // A failed load of the accounts is silent: the list stays empty, and the last check of
        // this test finds no notice.
        f.server.answer("GET", kMetadataPath, Answer{500, "text/plain", "down"});
        QVERIFY(runVoid(f.state->_loadAccounts()));
        QVERIFY(f.state->accounts().empty());
        // An account whose id is text is left out, not converted, so there is nothing to select.
        f.loadAccounts(R"({"accounts":[{"id":"10"}]})");
        QVERIFY(f.state->accounts().empty());
        QVERIFY(f.state->selectedAccount().is_null());
        // No account is marked as default here, and the one there is gets selected.
        f.loadAccounts(R"({"accounts":[{"id":7,"name":"A"}]})");
        QVERIFY(f.state->selectedAccount() == Json(7));
        QVERIFY(f.notices.isEmpty());
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include is there because a
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestReturnState)
#include "tst_return_state.moc"
