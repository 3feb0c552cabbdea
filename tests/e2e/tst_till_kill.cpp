// A till killed (SIGKILL) at each moment of a sale and started again, against the demo back
// office: no cart line is lost, and every pressed cart is booked exactly once.
#include "backoffice_process.h"

#include <QProcess>
#include <QTest>

using namespace orvel;
using namespace orvel::testing;

namespace {

// Kills a till process at a chosen point of a sale, starts it again on the same directory and
// compares the back office figures with those from before. Shop holds the office, the till's
// directory and an API client that looks at the office independently of the till. Each test opens
// the Shop, notes the figures, lets runChild() run the child twice and then checks the second
// run's report together with the new figures.
SessionStoreOptions storeIn(const QString& dir) {
    SessionStoreOptions o;
    o.useKeychain = false;
    o.fallbackDir = dir;
    o.settingsFile = QDir(dir).filePath(QStringLiteral("settings.ini"));
    return o;
}

// The outcome of one child. When it timed out, both members keep their defaults, which reads as
// "did not crash, reported nothing".
struct Run {
    bool crashed = false;
    Json report;
};

// Blocks until the child ends or 60 seconds pass. The arguments are positional: mode, office
// address, CA file, data directory and kill point, where "none" lets the child run to its end.
Run runChild(const BackofficeProcess& bo, const QString& mode, const QString& dataDir,
             const QString& killAt) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(ORVEL_TILL_CHILD_EXE),
                {mode, bo.baseUrl, bo.dir.filePath(QStringLiteral("ca.pem")), dataDir, killAt});
    Run run;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    // Set only when the child ended by itself or by its own kill point. The timeout branch returns
    // earlier, so its kill() is not counted as a crash.
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    const QByteArray out = child.readAllStandardOutput().trimmed();
    // Output cut short by the kill must not throw here; it becomes a discarded value that is not
    // an object.
    run.report = Json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    // A killed child is expected to leave no report, so only a normal exit without one is logged.
    if (!run.crashed && !run.report.is_object()) {
        qWarning() << "till_child:" << child.exitCode() << child.readAllStandardError();
    }
    return run;
}

} // namespace

class TestTillKill : public QObject {
    Q_OBJECT

    struct Shop {
        BackofficeProcess bo;
        QTemporaryDir till;
        std::shared_ptr<SessionStore> store;
        std::unique_ptr<ApiService> api;

        // Creates the store and client, so sales() and stock() may be called only after it. It
        // returns false if the office does not start or the login gives no value.
        bool open() {
            if (!bo.start()) {
                return false;
            }
            store = std::make_shared<SessionStore>(storeIn(till.path()));
            api = std::make_unique<ApiService>(bo.settings(), store);
            return runTask(api->login(bo.user, bo.password)).value.has_value();
        }
        int sales() { return int(runTask(api->getSales()).value.value_or(Json())["sales"].size()); }
        // The -1 for a failed call can't be mistaken for an empty shelf, which would be 0.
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
        // The one point before the cart is pressed: nothing may be sold, and both lines must come
        // back. From "written" on, the sale must be booked and no line restored.
        QTest::newRow("while scanning") << "scan" << 0 << 2;
        QTest::newRow("journal written, not sent") << "written" << 1 << 0;
        QTest::newRow("about to send") << "sending" << 1 << 0;
        QTest::newRow("request in flight") << "inflight" << 1 << 0;
        QTest::newRow("booked, answer not taken in") << "answered" << 1 << 0;
        QTest::newRow("not killed") << "none" << 1 << 0;
    }
    void killedAt() {
        QFETCH(QString, point);
        QFETCH(int, sold);
        QFETCH(int, restoredLines);
        Shop shop;
        QVERIFY(shop.open());
        const int before = shop.sales();
        // Stock is checked besides the number of sales, so goods taken twice would show: with sold
        // at 1 it must fall by exactly 2.
        const double milk = shop.stock(QStringLiteral("4701000000019"));
        const Run first = runChild(shop.bo, QStringLiteral("sell"), shop.till.path(), point);
        QCOMPARE(first.crashed, point != QLatin1String("none"));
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
        // The crash itself is verified, because a child that finished normally would have taken in
        // the answer and left nothing to recover.
        QVERIFY(
            runChild(shop.bo, QStringLiteral("sell"), shop.till.path(), QStringLiteral("answered")).crashed);
        const Run again =
            runChild(shop.bo, QStringLiteral("recover-sell"), shop.till.path(), QStringLiteral("none"));
        QVERIFY(again.report.is_object());
        QCOMPARE(again.report["receipts"].get<int>(), 1);
        QCOMPARE(again.report["inDoubt"].get<bool>(), false);
        QVERIFY(again.report["states"] == Json::parse("[2,2]"));
        // One sale comes from the killed run and one from the restarted till. A second booking of
        // the first would give before + 3.
        QCOMPARE(shop.sales(), before + 2);
    }
};

QTEST_GUILESS_MAIN(TestTillKill)
#include "tst_till_kill.moc"
