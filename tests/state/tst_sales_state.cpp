// The sales history's and the sale details' states without widgets, against the test server.
#include "fixtures.h"
#include "screens/sales/sale_details_state.h"
#include "screens/sales/sales_history_state.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QTest>

using namespace orvel;
using namespace orvel::testing;

// These tests load sales through a local server and check the resulting table model, notices and
// receipts; the details tests build their own state instead of the Fixture. A sales list arrives
// in two stages, the request and then the adding of rows, so a test must wait for both before it
// counts rows. Rows may be on show before the answer proves to be whole, and several tests pin
// what becomes of them when it does not.
class TestSalesState : public QObject {
    Q_OBJECT

    struct Fixture {
        TestServer server;
        QTemporaryDir dir;
        std::shared_ptr<SessionStore> store = makeTempStore(dir);
        // Built from the server and the store, so it has to be declared after them; it is also
        // destroyed before them.
        std::unique_ptr<SalesHistoryScreenState> state =
            std::make_unique<SalesHistoryScreenState>(settingsFor(server), store);
        QStringList notices;
        QList<Json> receipts;
        Fixture() {
            QObject::connect(state.get(), &SalesHistoryScreenState::notice,
                             [this](const QString& t) { notices << t; });
            QObject::connect(state.get(), &SalesHistoryScreenState::receiptRequested,
                             [this](const Json& r) { receipts << r; });
        }
        // Returns false if loading has not ended within 10 seconds, so callers wrap it in QVERIFY.
        // Both flags are awaited, because rows may still be going into the model when one of them
        // is already off. The task is held in a local until the wait is over.
        bool load(const QByteArray& body, int status = 200) {
            server.answer("GET", "/api/cashier/sales/", Answer{status, "application/json", body});
            auto task = state->_loadSales();
            return QTest::qWaitFor([this] { return !state->loading() && !state->streaming(); }, 10000);
        }
    };

private slots:
    void load_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("notice");
        QTest::newRow("list") << 200 << QByteArray(R"({"sales":[{"id":1},{"id":2},{"id":3}]})") << 3
                              << QString();
        // An empty list, a missing one and a null one all mean no sales and raise no notice. A
        // value of another type, as in "not a list", is an error.
        QTest::newRow("empty") << 200 << QByteArray(R"({"sales":[]})") << 0 << QString();
        QTest::newRow("absent") << 200 << QByteArray(R"({})") << 0 << QString();
        QTest::newRow("null") << 200 << QByteArray(R"({"sales":null})") << 0 << QString();
        QTest::newRow("not a list") << 200 << QByteArray(R"({"sales":"x"})") << 0
                                    << QStringLiteral("Ошибка: TypeError: \"sales\" is not a list");
        QTest::newRow("refused") << 500 << QByteArray("oops") << 0
                                 << QStringLiteral("Ошибка: Exception: Failed to load sales");
        // Rows already shown of an answer that breaks later go again.
        QTest::newRow("broken after rows") << 200 << QByteArray("{\"sales\":[{\"id\":1},{\"id\":2},{\"id")
                                           << 0 << QStringLiteral("Ошибка: FormatException");
    }
    void load() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        QFETCH(QString, notice);
        Fixture f;
        // The tester checks the model's signals and indexes as rows come and go, so it must be
        // attached before the load starts.
        QAbstractItemModelTester tester(f.state->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(f.load(body, status));
        QCOMPARE(f.state->model()->rowCount(), rows);
        QCOMPARE(f.notices.size(), notice.isEmpty() ? 0 : 1);
        // The first half keeps notices[0] from being read when no notice is expected. Only the
        // start is compared, which leaves the rest of the message free.
        QVERIFY2(notice.isEmpty() || f.notices[0].startsWith(notice), qPrintable(f.notices.value(0)));
    }

    // The connection breaks after the first rows arrived: what was shown goes, and the
    // notice says the transfer broke, not that the answer was malformed.
    void load_transferBreaksAfterRows() {
        Fixture f;
        QByteArray body = R"({"sales":[)";
        for (int i = 0; i < 200; ++i) {
            // A comma goes before each row but the first. The QByteArray around it is needed,
            // since two plain C strings cannot be joined with +.
            body += QByteArray(i ? "," : "") + R"({"id":)" + QByteArray::number(i) + "}";
        }
        body += "]}";
        Answer a{200, "application/json", body};
        // The body is 2101 bytes long, so it is cut after 1050. The opening takes 10 bytes, ids 0
        // to 9 take 90 with their commas and ids 10 to 99 take 900; the 50 left hold four more,
        // which makes 104 whole rows before the break.
        a.cutAfter = int(body.size() / 2);
        f.server.answer("GET", "/api/cashier/sales/", a);
        // Keeps the highest row count seen, because the model is empty again by the time the load
        // has ended. rowsInserted is emitted after the insertion, so rowCount() already includes
        // the new rows.
        int most = 0;
        QObject::connect(f.state->model(), &QAbstractItemModel::rowsInserted,
                         [&] { most = std::max(most, f.state->model()->rowCount()); });
        auto task = f.state->_loadSales();
        QVERIFY(QTest::qWaitFor([&] { return !f.state->loading() && !f.state->streaming(); }, 10000));
        // Without this the test would also pass if no row had ever been shown, and the count of 0
        // below would prove nothing.
        QVERIFY(most >= 64);
        QCOMPARE(f.state->model()->rowCount(), 0);
        QCOMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices[0].startsWith(QStringLiteral("Ошибка: ")) &&
                     !f.notices[0].contains(QStringLiteral("FormatException")),
                 qPrintable(f.notices[0]));
    }

    // Rows read while the first screenful shows are held and added together: none is lost
    // or out of order, and the last ones are in when loading ends.
    void load_manyBatches_allRowsInOrder() {
        Fixture f;
        QAbstractItemModelTester tester(f.state->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int n = 5000;
        QByteArray body = R"({"sales":[)";
        for (int i = 0; i < n; ++i) {
            body += QByteArray(i ? "," : "") + R"({"id":)" + QByteArray::number(i) + "}";
        }
        body += "]}";
        QVERIFY(f.load(body));
        // The count is checked first, so that the loop does not ask for rows that are not there.
        QCOMPARE(f.state->model()->rowCount(), n);
        // The ids run from 0 in the order sent, so a lost, doubled or swapped row shows up as a
        // mismatch at its index.
        for (int i = 0; i < n; ++i) {
            QCOMPARE(f.state->model()->row(i).text(SaleRow::Id), QString::number(i));
        }
        QVERIFY(f.notices.isEmpty());
    }

    void modelRoles_exposeEachRowsTexts() {
        Fixture f;
        QVERIFY(f.load(
            R"({"sales":[{"id":42,"sale_number":"S-42","date":"d","client_name":"Айбек","client_phone":null,
            "payment_status":"paid","total_amount":"10.00","paid_amount":"5.00","remaining_amount":5,"owner_name":"анна"}]})"));
        const SalesTableModel* m = f.state->model();
        const auto text = [m](int column, int role) { return m->index(0, column).data(role).toString(); };
        QCOMPARE(text(SalesTableModel::CheckColumn, Qt::AccessibleTextRole), QStringLiteral("S-42, d"));
        QCOMPARE(text(SalesTableModel::ClientColumn, Qt::AccessibleTextRole), QStringLiteral("Айбек"));
        // The answer says "paid" in small letters, and the cell shows it in capitals.
        QCOMPARE(text(SalesTableModel::StatusColumn, Qt::DisplayRole), QStringLiteral("PAID"));
        // Amounts are shown as they came: the text "5.00" keeps its decimals, and the number 5
        // gets none.
        QCOMPARE(text(SalesTableModel::PaidColumn, Qt::AccessibleTextRole),
                 QStringLiteral("5.00 с, Остаток: 5 с"));
        // The second line of the owner cell is the first letter of the name, made a capital.
        QCOMPARE(text(SalesTableModel::OwnerColumn, SalesTableModel::SecondLineRole), QStringLiteral("А"));
        QCOMPARE(text(SalesTableModel::PrintColumn, Qt::ToolTipRole), QStringLiteral("Печать чека"));
        QCOMPARE(m->headerData(SalesTableModel::PaidColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Оплачено"));
    }

    void receiptAgain_eachPressItsOwn_andLateAnswersDropped() {
        Fixture f;
        f.server.answerJson("GET", "/api/cashier/sales/42/receipt/", R"({"receipt":{"sale_number":"S-42"}})");
        QVERIFY(runVoid(f.state->_printReceipt(QStringLiteral("42"))));
        // The same sale and the same answer again must still give a second signal; a repeat is not
        // taken for a duplicate.
        QVERIFY(runVoid(f.state->_printReceipt(QStringLiteral("42"))));
        QCOMPARE(f.receipts.size(), 2);
        // An answer without a receipt is passed over: no signal and no notice.
        f.server.answerJson("GET", "/api/cashier/sales/43/receipt/", R"({"other":1})");
        QVERIFY(runVoid(f.state->_printReceipt(QStringLiteral("43"))));
        QCOMPARE(f.receipts.size(), 2);
        QVERIFY(f.notices.isEmpty());

        // From here on a logged warning fails the test, which covers the state being destroyed
        // during a load.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Answer slow{200, "application/json", R"({"sales":[{"id":1}]})"};
        slow.held = true;
        f.server.answer("GET", "/api/cashier/sales/", slow);
        auto loading = f.state->_loadSales();
        // The request must be with the server before the state goes, so that the answer has no
        // state to come back to.
        QTRY_COMPARE(f.server.requestsTo("/api/cashier/sales/").size(), size_t(1));
        f.state.reset();
        QVERIFY(lateAnswerCameBack(f.server, "/api/cashier/sales/"));
        // The task has to end by itself after its state is gone.
        QVERIFY(QTest::qWaitFor([&] { return loading.isReady(); }));
        QVERIFY(f.notices.isEmpty());
    }

    void details_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasSale");
        QTest::addColumn<QString>("notice");
        QTest::newRow("sale") << 200 << QByteArray(R"({"sale":{"sale_number":"S-1","items":[]}})") << true
                              << QString();
        // A missing or null sale leaves the state without one and says nothing, unlike the search
        // on the returns screen, which reports that the receipt was not found.
        QTest::newRow("no sale") << 200 << QByteArray(R"({})") << false << QString();
        QTest::newRow("sale null") << 200 << QByteArray(R"({"sale":null})") << false << QString();
        QTest::newRow("sale not an object") << 200 << QByteArray(R"({"sale":[1]})") << false
                                            << QStringLiteral("Ошибка: TypeError: \"sale\" is not an object");
        QTest::newRow("refused") << 404 << QByteArray(R"({"detail":"нет"})") << false
                                 << QStringLiteral(
                                        R"(Ошибка: Exception: Failed to load sale detail: {"detail":"нет"})");
    }
    void details() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasSale);
        QFETCH(QString, notice);
        TestServer server;
        QTemporaryDir dir;
        // The slash in the id must go out as %2F, the path answered below. Left as it is, it would
        // split the id into two path segments.
        SaleDetailsScreenState state(settingsFor(server), makeTempStore(dir), QStringLiteral("a/b"));
        QStringList notices;
        connect(&state, &SaleDetailsScreenState::notice, this, [&](const QString& t) { notices << t; });
        server.answer("GET", "/api/cashier/sales/a%2Fb/", Answer{status, "application/json", body});
        // The state counts as loading from its construction, before _loadDetails() is called, so
        // there is no moment at which it looks loaded but empty.
        QVERIFY(state.loading());
        QVERIFY(runVoid(state._loadDetails()));
        QVERIFY(!state.loading());
        QCOMPARE(state.sale().has_value(), hasSale);
        QCOMPARE(notices, notice.isEmpty() ? QStringList() : QStringList{notice});
    }
};

QTEST_GUILESS_MAIN(TestSalesState)
#include "tst_sales_state.moc"
