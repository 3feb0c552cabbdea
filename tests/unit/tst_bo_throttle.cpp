#include "throttle.h"

#include <QTest>

using namespace orvel::bo;
using namespace std::chrono_literals;
using Clock = SignInThrottle::Clock;

class TestBoThrottle : public QObject {
    Q_OBJECT

    const Clock::time_point t0 = Clock::time_point(100h);

private slots:
    // The waits grow with each failure of a name at an address, up to the longest.
    void waitsGrow() {
        SignInThrottle t;
        QList<int> waits;
        for (int i = 0; i < 14; ++i) {
            t.failed("anna", "10.0.0.5", t0);
            waits << t.waitSeconds("anna", "10.0.0.5", t0);
        }
        QCOMPARE(waits, (QList<int>{0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300}));
        // The wait runs down with the clock and ends.
        QCOMPARE(t.waitSeconds("anna", "10.0.0.5", t0 + 299500ms), 1);
        QCOMPARE(t.waitSeconds("anna", "10.0.0.5", t0 + 300s), 0);
    }

    // Failures elsewhere never hold a cashier back at their own till.
    void othersFailures_doNotLockACashierOut() {
        SignInThrottle t;
        for (int i = 0; i < 50; ++i) {
            t.failed("anna", "203.0.113." + std::to_string(i % 5), t0);
        }
        QCOMPARE(t.waitSeconds("anna", "10.0.0.5", t0), 0);
        QVERIFY(t.waitSeconds("anna", "203.0.113.1", t0) > 0);
    }

    // An address trying many names is held back as a whole, and one good sign-in from it
    // clears only that name.
    void oneAddress_manyNames() {
        SignInThrottle t;
        for (int i = 0; i < 20; ++i) {
            t.failed("user" + std::to_string(i), "198.51.100.7", t0);
        }
        QCOMPARE(t.waitSeconds("boris", "198.51.100.7", t0), 0);
        t.failed("boris", "198.51.100.7", t0);
        QCOMPARE(t.waitSeconds("vera", "198.51.100.7", t0), 1);
        t.succeeded("boris", "198.51.100.7");
        QCOMPARE(t.waitSeconds("vera", "198.51.100.7", t0), 1);
    }

    // A good sign-in, or a quiet quarter of an hour, starts the count again.
    void countStartsAgain() {
        SignInThrottle t;
        for (int i = 0; i < 4; ++i) {
            t.failed("anna", "10.0.0.5", t0);
        }
        t.succeeded("anna", "10.0.0.5");
        QCOMPARE(t.waitSeconds("anna", "10.0.0.5", t0), 0);
        for (int i = 0; i < 4; ++i) {
            t.failed("anna", "10.0.0.5", t0);
        }
        t.failed("anna", "10.0.0.5", t0 + 15min);
        QCOMPARE(t.waitSeconds("anna", "10.0.0.5", t0 + 15min), 0);
    }
};

QTEST_APPLESS_MAIN(TestBoThrottle)
#include "tst_bo_throttle.moc"
