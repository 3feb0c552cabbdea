// The cashier against the real demo back office: sign in, sell one scanned
// product, see its receipt and the stock go down.
#include "../gui/gui_helpers.h"
#include "backoffice_process.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/login/login_screen.h"
#include "screens/pos/pos_screen.h"
#include "screens/returns/return_screen.h"
#include "screens/sales/sale_details_screen.h"
#include "screens/sales/sales_history_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>

using namespace orvel;
using namespace orvel::testing;

// Each slot builds its own back office process and harness as locals, then works the application
// through widgets found by object name. Answers from the server arrive asynchronously, so a step
// that depends on one polls the screen's state, the open dialog or the notices, for up to 20
// seconds, before the next click. The sale number read from the receipt dialog ties the later
// screens to the sale made at the desk.
class TestDeskE2e : public QObject {
    Q_OBJECT

    // Signs in as a cashier does, on the sign-in screen, and waits for the dashboard.
    static bool signInOnScreen(Harness& h, const BackofficeProcess& bo) {
        // Reports failure as false instead of using QVERIFY, which leaves by a plain return and so
        // does not fit a function returning bool. The caller wraps the result in its own QVERIFY.
        if (!QTest::qWaitFor([&] { return h.screenAs<LoginScreen>() != nullptr; })) {
            return false;
        }
        QTest::keyClicks(h.find<QLineEdit>("usernameField"), bo.user);
        typeText(h.find<QLineEdit>("passwordField"), bo.password);
        QTest::mouseClick(h.find<QPushButton>("loginButton"), Qt::LeftButton);
        // The dashboard appearing is the proof of sign-in. It gets 20 seconds instead of the
        // default five because the back office has to answer first.
        return QTest::qWaitFor([&] { return h.screenAs<DashboardScreen>() != nullptr; }, 20000);
    }

private slots:
    void scanSellAndSeeStockGoDown() {
        // Declared before the harness, so it is destroyed after it: the application is torn down
        // while its server object still exists.
        BackofficeProcess bo;
        QVERIFY(bo.start());
        Harness h;
        // Has to come after bo.start() and before h.start(), so that the application comes up
        // pointed at this back office.
        h.settingsOverride = bo.settings();
        // A second client beside the application's screens, sharing h.store. It is first used
        // after the screen sign-in and reads the stock from the server, not from what the desk
        // shows.
        ApiService api(bo.settings(), h.store);
        const QString barcode = QStringLiteral("4701000000019");

        h.start();
        QVERIFY(signInOnScreen(h, bo));

        const auto before = runTask(api.searchProduct(barcode));
        QVERIFY2(before.value, qPrintable(before.error.value_or(QString())));
        const Json product = before.value->at("products").at(0);
        // The baseline for the last check: if the stock is 12 here, 11 is expected after the sale.
        const double stock = product.at("stock").get<double>();

        QTest::mouseClick(h.find<QPushButton>("navPos"), Qt::LeftButton);
        QTRY_VERIFY(h.screenAs<PosScreen>());
        PosScreen* desk = h.screenAs<PosScreen>();
        auto* search = desk->findChild<QLineEdit*>(QStringLiteral("searchField"));
        // keyClicks delivers to the widget it is given, focused or not. A scanner types into
        // whatever has the focus, so the focus is checked separately.
        QTRY_VERIFY(search->hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(!desk->state()->selectedAccount().is_null(), 20000);
        QTest::keyClicks(search, barcode);
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(desk->cartList()->rowCount(), 1, 20000);
        QTest::qWait(300); // every answer of the scan is in
        // The row has already appeared; after the pause the cart is checked again, because a scan
        // handled twice would show up late as a second line or as quantity 2.
        QCOMPARE(desk->state()->cart().size(), 1);
        QCOMPARE(desk->state()->cart()[0].quantity, 1.0);

        QTest::mouseClick(desk->findChild<QPushButton*>(QStringLiteral("payButton")), Qt::LeftButton);
        // The null check comes first because the macro evaluates the expression again and again,
        // starting before any dialog is open.
        QTRY_VERIFY_WITH_TIMEOUT(
            h.topDialog() && h.topDialog()->objectName() == QStringLiteral("receiptDialog"), 20000);
        QVERIFY(h.notices.contains(QStringLiteral("Чек успешно пробит!")));
        QVERIFY(receiptText(h.topDialog(), QStringLiteral("receiptNumber"))
                    .startsWith(QStringLiteral("Чек №: S-")));
        QVERIFY(
            receiptText(h.topDialog(), QStringLiteral("receiptItemName")).contains(QStringLiteral("Молоко")));
        h.shot(QStringLiteral("20-e2e-receipt"));
        // The cart must already be empty while the receipt is still on screen, not just once it is
        // closed.
        QVERIFY(desk->state()->cart().isEmpty());

        const auto after = runTask(api.searchProduct(barcode));
        QVERIFY(after.value);
        QCOMPARE(after.value->at("products").at(0).at("stock").get<double>(), stock - 1);
    }

    // Sell two at the desk, take one back on the returns screen, find the sale again.
    void sellTwoReturnOne() {
        BackofficeProcess bo;
        QVERIFY(bo.start());
        Harness h;
        h.settingsOverride = bo.settings();
        h.start();
        QVERIFY(signInOnScreen(h, bo));

        QTest::mouseClick(h.find<QPushButton>("navPos"), Qt::LeftButton);
        // Taken without waiting, so this slot also requires the desk to be the current screen as
        // soon as the click returns.
        PosScreen* desk = h.screenAs<PosScreen>();
        QVERIFY(desk);
        auto* search = desk->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QTRY_VERIFY_WITH_TIMEOUT(!desk->state()->selectedAccount().is_null(), 20000);
        // Scanning the same barcode again must raise the quantity of the first line: 1.0 after the
        // first pass, 2.0 after the second. value(0) gives a default item while the cart is still
        // empty, which lets the comparison poll before the first answer.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(search, QStringLiteral("4701000000019"));
            QTest::keyClick(search, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(desk->state()->cart().value(0).quantity, double(i + 1), 20000);
            QTest::qWait(200);
        }
        QTest::mouseClick(desk->findChild<QPushButton*>(QStringLiteral("payButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            h.topDialog() && h.topDialog()->objectName() == QStringLiteral("receiptDialog"), 20000);
        // This label holds the bare number, beginning with S-, while receiptNumber in the test
        // above carries a caption before it. The bare form is what the returns screen is searched
        // with.
        const QString number = receiptText(h.topDialog(), QStringLiteral("receiptBox"));
        QVERIFY(number.startsWith(QStringLiteral("S-")));
        QTest::mouseClick(h.topDialog()->findChild<QPushButton*>(QStringLiteral("receiptClose")),
                          Qt::LeftButton);
        // The dialog has to be gone before the back button beneath it is clicked.
        QTRY_VERIFY(!h.topDialog());
        QTest::mouseClick(desk->findChild<QWidget*>(QStringLiteral("backButton")), Qt::LeftButton);
        QTRY_VERIFY(h.screenAs<DashboardScreen>());

        QTest::mouseClick(h.find<QPushButton>("navReturn"), Qt::LeftButton);
        ReturnScreen* returns = h.screenAs<ReturnScreen>();
        QVERIFY(returns);
        auto* field = h.find<QLineEdit>("receiptNumberField");
        // Used before and after the return. The second time a sale may still be held from the
        // first search, so having one is not enough and busy() must be false as well.
        const auto find = [&] {
            typeText(field, QStringLiteral("#") + number);
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(returns->state()->sale().has_value() && !returns->state()->busy(),
                                     20000);
        };
        find();
        // Waited for separately from the sale: find() does not look at the accounts, and the
        // refund is processed only once there are some.
        QTRY_VERIFY_WITH_TIMEOUT(!returns->state()->accounts().empty(), 20000);
        const QString lineId = returns->state()->lines().at(0).id;
        // The field is named after the sale line, so a line with id 7 has the field qty_7. The
        // temporary byte array lives until the end of this statement, long enough for the lookup.
        auto* qty = h.find<QLineEdit>(("qty_" + lineId).toLatin1().constData());
        qty->setFocus();
        // Selects what the field already holds, so that the typed 1 replaces it instead of being
        // added to it.
        qty->selectAll();
        typeText(qty, QStringLiteral("1"));
        // Two were sold and one goes back, so the refund is the price of one unit. The comparison
        // does not wait: the amount must follow the typing at once.
        QCOMPARE(h.find<QLineEdit>("refundField")->text(), QStringLiteral("85.00"));
        QTest::mouseClick(h.find<QPushButton>("processReturnButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(h.topDialog(), 20000);
        // Behind the sale's notice in the queue.
        QTRY_VERIFY_WITH_TIMEOUT(h.notices.contains(QStringLiteral("Возврат успешно оформлен!")), 10000);
        QCOMPARE(receiptText(h.topDialog(), QStringLiteral("receiptTotal")), QStringLiteral("85.00 с"));
        h.shot(QStringLiteral("25-e2e-return-receipt"));
        QTest::mouseClick(h.topDialog()->findChild<QPushButton*>(QStringLiteral("receiptClose")),
                          Qt::LeftButton);
        QTRY_VERIFY(!h.topDialog());

        find();
        // The sale is loaded again after the return, so this shows what was recorded: 2 sold less
        // 1 returned leaves 1.0.
        QCOMPARE(returns->state()->lines().at(0).maxReturnable, 1.0);
        QTRY_VERIFY(
            h.find<QLabel>("returnLineInfo")->text().endsWith(QStringLiteral("Возвращено ранее: 1.0")));
    }

    // A sale made at the desk heads the history; its details and its receipt open from there.
    void saleHeadsTheHistory() {
        BackofficeProcess bo;
        // The 30 here belongs with the 31 rows expected in the history below: the sale made in
        // this test adds one. Change them together.
        QVERIFY(bo.start(30));
        Harness h;
        h.settingsOverride = bo.settings();
        ApiService api(bo.settings(), h.store);
        // Signing in through the API before h.start() leaves the session in h.store, so the
        // application is expected to open on the dashboard without the sign-in screen.
        QVERIFY(runTask(api.login(bo.user, bo.password)).value);
        h.start();
        QTRY_VERIFY_WITH_TIMEOUT(h.screenAs<DashboardScreen>(), 20000);
        QTest::mouseClick(h.find<QPushButton>("navPos"), Qt::LeftButton);
        PosScreen* desk = h.screenAs<PosScreen>();
        QVERIFY(desk);
        QTRY_VERIFY_WITH_TIMEOUT(!desk->state()->selectedAccount().is_null(), 20000);
        auto* search = desk->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QTest::keyClicks(search, QStringLiteral("4701000000019"));
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(desk->state()->cart().size(), 1, 20000);
        QTest::mouseClick(desk->findChild<QPushButton*>(QStringLiteral("payButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(h.topDialog(), 20000);
        const QString number = receiptText(h.topDialog(), QStringLiteral("receiptBox"));
        QTest::mouseClick(h.topDialog()->findChild<QPushButton*>(QStringLiteral("receiptClose")),
                          Qt::LeftButton);
        QTRY_VERIFY(!h.topDialog());
        QTest::mouseClick(desk->findChild<QWidget*>(QStringLiteral("backButton")), Qt::LeftButton);
        QTRY_VERIFY(h.screenAs<DashboardScreen>());

        QTest::mouseClick(h.find<QPushButton>("navSales"), Qt::LeftButton);
        auto* history = h.screenAs<SalesHistoryScreen>();
        QVERIFY(history);
        // Both flags must clear before rows are counted, since the list can still be growing while
        // either is set.
        QTRY_VERIFY_WITH_TIMEOUT(!history->state()->loading() && !history->state()->streaming(), 20000);
        QCOMPARE(history->state()->model()->rowCount(), 31);
        QCOMPARE(history->state()->model()->row(0).text(SaleRow::Number), number);

        QTableView* t = history->table();
        // visualRect answers in viewport coordinates, so the click below goes to the viewport and
        // not to the table itself.
        const QRect printer = t->visualRect(t->model()->index(0, SalesTableModel::PrintColumn));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, printer.center());
        QTRY_VERIFY_WITH_TIMEOUT(h.topDialog(), 20000);
        QCOMPARE(receiptText(h.topDialog(), QStringLiteral("receiptBox")), number);
        h.topDialog()->close();
        QTRY_VERIFY(!h.topDialog());

        // The same row, another column: a click on the print cell opens the receipt, while one
        // here leads to the sale's details.
        const QRect client = t->visualRect(t->model()->index(0, SalesTableModel::ClientColumn));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, client.center());
        auto* details = h.screenAs<SaleDetailsScreen>();
        QVERIFY(details);
        QTRY_VERIFY_WITH_TIMEOUT(!details->state()->loading(), 20000);
        QVERIFY(details->state()->sale().has_value());
        // The details are matched by the number from the receipt, which shows that row 0 opened
        // this very sale.
        QCOMPARE(QString::fromStdString(details->state()->sale()->at("sale_number").get<std::string>()),
                 number);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the .moc include that follows is needed
// for its slots to be found and run.
QTEST_MAIN(TestDeskE2e)
#include "tst_desk_e2e.moc"
