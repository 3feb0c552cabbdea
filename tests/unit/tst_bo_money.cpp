/*
 * Checks the money helpers against fixed results, one data row per case. text_data feeds minor
 * units to money::text. bounds_data calls the other helpers while its rows are being built, so
 * bounds() only compares two optionals. An empty Opt stands for a refused input or result, which
 * keeps a refusal distinct from a real 0.
 */
#include "money.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace orvel::bo;

using Opt = std::optional<std::int64_t>;
// Lets the optional be a test column: addColumn and QFETCH carry values through Qt's metatype
// system.
Q_DECLARE_METATYPE(Opt)

class TestBoMoney : public QObject {
    Q_OBJECT
private slots:
    void text_data() {
        // The column is qint64 and each row casts to it, because QtTest needs the fed type to
        // match the column type exactly.
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0.00");
        QTest::newRow("cents") << qint64(5) << QStringLiteral("0.05");
        QTest::newRow("amount") << qint64(123450) << QStringLiteral("1234.50");
        QTest::newRow("negative") << qint64(-305) << QStringLiteral("-3.05");
        // The largest amount allowed is 1e15 minor units, printed as 1e13 with two decimals.
        QTest::newRow("bound") << qint64(money::kMaxAmount) << QStringLiteral("10000000000000.00");
    }
    void text() {
        QFETCH(qint64, minor);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(money::text(minor)), expected);
    }

    // Every way a body's number could wrap a total or hide a non-number.
    void bounds_data() {
        QTest::addColumn<Opt>("actual");
        QTest::addColumn<Opt>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Halves go away from zero: 1234.5 gives 1235, and -0.5 in the next row gives -1.
        QTest::newRow("minor of 12.345") << money::minorFrom(12.345) << Opt(1235);
        QTest::newRow("minor of -0.005") << money::minorFrom(-0.005) << Opt(-1);
        QTest::newRow("minor of 9.99e12") << money::minorFrom(9.99e12) << Opt(999'000'000'000'000);
        // 1e14 would be 1e16 minor units, ten times over the bound.
        QTest::newRow("minor of 1e14") << money::minorFrom(1e14) << Opt();
        QTest::newRow("minor of inf") << money::minorFrom(inf) << Opt();
        QTest::newRow("minor of nan") << money::minorFrom(nan) << Opt();
        QTest::newRow("milli of 0.25") << money::milliFrom(0.25) << Opt(250);
        QTest::newRow("milli of 9.99e11") << money::milliFrom(9.99e11) << Opt(999'000'000'000'000);
        QTest::newRow("milli of 1e13") << money::milliFrom(1e13) << Opt();
        QTest::newRow("text 12.50") << money::minorFromText("12.50") << Opt(1250);
        QTest::newRow("text with junk") << money::minorFromText("12.5x") << Opt();
        QTest::newRow("text empty") << money::minorFromText("") << Opt();
        QTest::newRow("text 1e400") << money::minorFromText("1e400") << Opt();
        QTest::newRow("add") << money::add(100, -250) << Opt(-150);
        QTest::newRow("add past the bound") << money::add(money::kMaxAmount, 1) << Opt();
        QTest::newRow("add of an unbounded value")
            << money::add(std::numeric_limits<std::int64_t>::max(), 0) << Opt();
        // The two halves add up to exactly the int64 maximum, so nothing wraps here; the sum is
        // refused for passing the bound.
        QTest::newRow("add of two halves of int64")
            << money::add(std::numeric_limits<std::int64_t>::max() / 2 + 1,
                          std::numeric_limits<std::int64_t>::max() / 2)
            << Opt();
        QTest::newRow("price x quantity") << money::mulDiv(8500, 2500, 1000) << Opt(21250);
        QTest::newRow("half away from zero") << money::mulDiv(1, 500, 1000) << Opt(1);
        QTest::newRow("negative half") << money::mulDiv(-1, 500, 1000) << Opt(-1);
        // The product, about 1.5e19, no longer fits int64, and the quotient of about 1.5e16 is
        // past the bound too.
        QTest::newRow("service x 9.99e11") << money::mulDiv(15000, 999'000'000'000'000, 1000) << Opt();
        QTest::newRow("divide by zero") << money::mulDiv(1, 1, 0) << Opt();
    }
    void bounds() {
        QFETCH(Opt, actual);
        QFETCH(Opt, expected);
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestBoMoney)
#include "tst_bo_money.moc"
