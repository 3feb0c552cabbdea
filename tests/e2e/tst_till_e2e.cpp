// The till against the demo back office: killed (SIGKILL) at each moment of a sale and started
// again, and selling through an outage. No cart line is lost, and every pressed cart is
// booked exactly once.
#include "backoffice_process.h"
#include "screens/pos/pos_screen_state.h"
#include "services/product_cache.h"
#include "services/till_sender.h"

#include <QProcess>
#include <QTest>

using namespace orvel;
using namespace orvel::testing;

namespace {

// Checks sales from outside the till: figures asked of a running back office before and after are
// compared with what the till did. The kill tests run the till as a separate process, once to be
// killed and once more on the same data directory, and read its JSON report. The outage test
// instead drives a desk, journal, cache and sender inside this process and stops the office
// between scans. Each test owns a Shop, whose open() has to succeed before its other calls, since
// it creates the store and the API client they use.
SessionStoreOptions storeIn(const QString& dir) {
    SessionStoreOptions o;
    o.useKeychain = false;
    o.fallbackDir = dir;
    o.settingsFile = QDir(dir).filePath(QStringLiteral("settings.ini"));
    return o;
}

// What one child process left behind. The defaults also stand for a child that ran out of time:
// not crashed, with a null report.
struct Run {
    bool crashed = false;
    Json report;
};

Run runChild(const BackofficeProcess& bo, const QString& mode, const QString& dataDir,
             const QString& killAt) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(ORVEL_TILL_CHILD_EXE),
                {mode, bo.baseUrl, bo.dir.filePath(QStringLiteral("ca.pem")), dataDir, killAt});
    Run run;
    // A child that hangs for 60 seconds is killed here, yet crashed stays false. A timeout thus
    // can't pass for the planned kill: killedAt() expects true at each point except "none".
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    const QByteArray out = child.readAllStandardOutput().trimmed();
    // Parsing without exceptions matters because a killed child may print nothing or half a line.
    // The result is then a discarded value, for which is_object() is false.
    run.report = Json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    // Only a run meant to finish has to report, so a missing report after a planned kill is not
    // logged.
    if (killAt == QLatin1String("none") && !run.report.is_object()) {
        qWarning() << "till_child:" << (run.crashed ? "crashed" : "exit code") << child.exitCode()
                   << child.readAllStandardError();
    }
    return run;
}

} // namespace

class TestTillE2e : public QObject {
    Q_OBJECT

    struct Shop {
        BackofficeProcess bo;
        QTemporaryDir till;
        std::shared_ptr<SessionStore> store;
        std::unique_ptr<ApiService> api;

        // The office must be up before the login. The session store lives in the same till
        // directory that is later handed to the child as its data directory.
        bool open() {
            if (!bo.start()) {
                return false;
            }
            store = std::make_shared<SessionStore>(storeIn(till.path()));
            api = std::make_unique<ApiService>(bo.settings(), store);
            return runTask(api->login(bo.user, bo.password)).value.has_value();
        }
        // A failed call counts as 0 sales: the null Json turns into an object with a null "sales",
        // whose size is 0.
        int sales() { return int(runTask(api->getSales()).value.value_or(Json())["sales"].size()); }
        // Reads the first product found. A failed call gives -1, while an answer with an empty
        // product list throws from at(0).
        double stock(const QString& query) {
            const auto found = runTask(api->searchProduct(query));
            return found.value ? found.value->at("products").at(0).at("stock").get<double>() : -1;
        }
    };

private slots:
    void killedAt_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("sold");
        QTest::addColumn<int>("restoredLines");
        QTest::newRow("while scanning") << "scan" << 0 << 2;
        QTest::newRow("journal written, not sent") << "written" << 1 << 0;
        QTest::newRow("about to send") << "sending" << 1 << 0;
        QTest::newRow("request in flight") << "inflight" << 1 << 0;
        QTest::newRow("booked, answer not taken in") << "answered" << 1 << 0;
        QTest::newRow("not killed") << "none" << 1 << 0;
    }
    // Each sale takes two units of the scanned product, hence 2 * sold. Killed at "inflight", sold
    // is 1: the restarted till must restore 0 lines, leave nothing waiting, and the office must
    // show one more sale and two units less. Killed at "scan", sold is 0: both cart lines return
    // and the office figures stay as they were.
    void killedAt() {
        QFETCH(QString, point);
        QFETCH(int, sold);
        QFETCH(int, restoredLines);
        Shop shop;
        QVERIFY(shop.open());
        const int before = shop.sales();
        const double milk = shop.stock(QStringLiteral("4701000000019"));
        const Run first = runChild(shop.bo, QStringLiteral("sell"), shop.till.path(), point);
        QCOMPARE(first.crashed, point != QLatin1String("none"));
        // The same directory is passed again, as recovery can only work from what the first run
        // left on disk. This run is never killed, so a report is required.
        const Run again =
            runChild(shop.bo, QStringLiteral("recover"), shop.till.path(), QStringLiteral("none"));
        QVERIFY2(again.report.is_object(), "the restarted till reported nothing");
        QCOMPARE(again.report["restored"].get<int>(), restoredLines);
        QCOMPARE(again.report["waiting"].get<int>(), 0);
        QCOMPARE(shop.sales(), before + sold);
        QCOMPARE(shop.stock(QStringLiteral("4701000000019")), milk - 2 * sold);
    }

    // The answer to a booked sale is lost with the till; after the restart the sale is
    // delivered (its first answer comes back) and the next sale is a sale of its own, not a
    // 409 for a changed cart under the old key.
    void lostAnswer_thenTheNextSaleGoesThrough() {
        Shop shop;
        QVERIFY(shop.open());
        const int before = shop.sales();
        QVERIFY(
            runChild(shop.bo, QStringLiteral("sell"), shop.till.path(), QStringLiteral("answered")).crashed);
        const Run again =
            runChild(shop.bo, QStringLiteral("recover-sell"), shop.till.path(), QStringLiteral("none"));
        QVERIFY(again.report.is_object());
        // Two entries end in state 2, but only one receipt is reported by this run.
        QCOMPARE(again.report["receipts"].get<int>(), 1);
        QCOMPARE(again.report["inDoubt"].get<bool>(), false);
        QVERIFY(again.report["states"] == Json::parse("[2,2]"));
        QCOMPARE(shop.sales(), before + 2);
    }

    // The back office goes away after the desk has seen the goods; twenty sales are booked
    // without it, from the cache, each with a receipt not yet confirmed. Once it is back, all
    // twenty are booked once each, in the order they were made, stock and money exact.
    void twentySalesThroughAnOutage() {
        Shop shop;
        QVERIFY(shop.open());
        ApiSettings settings = shop.bo.settings();
        settings.offlineSales = true;
        auto journal = TillJournal::open(shop.till.filePath(QStringLiteral("till.journal"))).journal;
        auto cache = ProductCache::open(shop.till.filePath(QStringLiteral("products.cache")));
        QVERIFY(journal && cache);
        // The journal, cache and sender are declared before the desk that gets raw pointers to
        // them, so they are destroyed after it.
        TillSender sender(journal.get(), settings, shop.store);
        // An hour, far beyond the longest wait in this test, so that a timed retry does not decide
        // when the waiting sales go out.
        sender.setRetryDelay(3600 * 1000);
        PosScreenState desk(settings, shop.store);
        desk.useCache(cache.get());
        desk.useJournal(journal.get(), &sender);
        QList<Json> receipts;
        QObject::connect(&desk, &PosScreenState::receiptRequested,
                         [&](const Json& r) { receipts.append(r); });
        // Here lines is the size of the whole cart after the scan, not the number of lines added.
        // The wait keeps the event loop turning, which lets the search answer arrive.
        const auto scan = [&](const QString& code, int lines) {
            desk.searchEdited(code);
            desk.searchSubmitted();
            return QTest::qWaitFor([&] { return desk.cart().size() == lines; }, 20000);
        };
        QVERIFY(runVoid(desk._loadMetadata()));
        // Both products are scanned while the office still answers, which puts them in the cache
        // for the outage.
        QVERIFY(scan(QStringLiteral("4701000000019"), 1));
        QVERIFY(scan(QStringLiteral("SKU-0002"), 2));
        QTest::qWait(50); // the cache is written after the scan is on screen
        desk.removeLine(1);
        desk.removeLine(0);
        // These baselines must be read before stop(), while the office can still answer.
        const double milk = shop.stock(QStringLiteral("4701000000019"));
        const double second = shop.stock(QStringLiteral("SKU-0002"));
        const Json statsBefore = *runTask(shop.api->getStats()).value;
        const int salesBefore = shop.sales();

        shop.bo.stop();
        PosScreenState reopened(settings, shop.store); // a desk opened during the outage
        reopened.useCache(cache.get());
        // With the office stopped, a selected account here shows that a new desk can load its
        // metadata without it.
        QVERIFY(runVoid(reopened._loadMetadata()));
        QVERIFY(!reopened.selectedAccount().is_null());
        for (int i = 0; i < 20; ++i) {
            QVERIFY(scan(QStringLiteral("4701000000019"), 1));
            if (i % 2 == 0) {
                QVERIFY(scan(QStringLiteral("SKU-0002"), 2));
            }
            // The cached_at field shows that the line was filled from the cache.
            QVERIFY(member(desk.cart()[0].record, "cached_at").is_number());
            // The checkout is tried online first. Only when it has failed and left the desk in
            // doubt is the sale made offline, and the cart must be empty as soon as sellOffline()
            // returns.
            desk._checkoutWithValidation();
            QTRY_VERIFY_WITH_TIMEOUT(desk.inDoubt(), 20000);
            desk.sellOffline();
            QVERIFY(desk.cart().isEmpty());
        }
        QCOMPARE(receipts.size(), 20);
        QVERIFY(QString::fromStdString(receipts[0]["sale_number"].get<std::string>())
                    .startsWith(QStringLiteral("Б/С-")));
        QCOMPARE(sender.waitingCount(), 20);

        // The restarted office has to keep its data and its address: the figures are compared with
        // those from before the stop, and shop.api still uses its first settings.
        QVERIFY(shop.bo.start());
        QVERIFY(runTask(shop.api->getStats()).value); // any answered call sets the sender off
        QTRY_COMPARE_WITH_TIMEOUT(sender.waitingCount(), 0, 60000);
        // The sender may still be at work when the count reaches 0, so the figures are read once
        // it has stopped.
        QTRY_VERIFY(!sender.running());
        QCOMPARE(shop.sales(), salesBefore + 20);
        QCOMPARE(shop.stock(QStringLiteral("4701000000019")), milk - 20);
        QCOMPARE(shop.stock(QStringLiteral("SKU-0002")), second - 10);
        const Json statsAfter = *runTask(shop.api->getStats()).value;
        // Accepts a figure sent either as a number or as text holding one.
        const auto figure = [](const Json& s, const char* k) {
            const Json& v = s.at(k);
            return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
        };
        // The second product is sold on even rounds only, 10 of the 20, so the total must grow by
        // 1700 + 720 = 2420.
        QCOMPARE(figure(statsAfter, "total_sales") - figure(statsBefore, "total_sales"),
                 20 * 85.0 + 10 * 72.0);
        QString last;
        for (const TillJournal::Entry& e : journal->entries()) {
            QCOMPARE(e.state, TillJournal::State::Booked);
            const Json answer = Json::parse(e.answer.toStdString());
            const QString number =
                QString::fromStdString(answer["receipt"]["sale_number"].get<std::string>());
            // Journal order must match the order of sale numbers. The strict comparison also rules
            // out a repeated number, and since it compares text, it relies on the numbers sorting
            // as text.
            QVERIFY2(number > last, qPrintable(number + QStringLiteral(" after ") + last));
            last = number;
        }
    }
};

QTEST_GUILESS_MAIN(TestTillE2e)
#include "tst_till_e2e.moc"
