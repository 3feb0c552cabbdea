// The cashier against the real demo back office: sign in, sell one scanned
// product, see its receipt and the stock go down.
#include "../gui/gui_helpers.h"
#include "backoffice_process.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/login/login_screen.h"
#include "screens/pos/pos_screen.h"

#include <QLabel>
#include <QLineEdit>

using namespace orvel;
using namespace orvel::testing;

class TestDeskE2e : public QObject {
    Q_OBJECT

private slots:
    void scanSellAndSeeStockGoDown() {
        BackofficeProcess bo;
        QVERIFY(bo.start());
        Harness h;
        h.settingsOverride = bo.settings();
        ApiService api(bo.settings(), h.store);
        const QString barcode = QStringLiteral("4701000000019");

        h.start();
        QTRY_VERIFY(h.screenAs<LoginScreen>());
        QTest::keyClicks(h.find<QLineEdit>("usernameField"), bo.user);
        typeText(h.find<QLineEdit>("passwordField"), bo.password);
        QTest::mouseClick(h.find<QPushButton>("loginButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(h.screenAs<DashboardScreen>(), 20000);

        const auto before = runTask(api.searchProduct(barcode));
        QVERIFY2(before.value, qPrintable(before.error.value_or(QString())));
        const Json product = before.value->at("products").at(0);
        const double stock = product.at("stock").get<double>();

        QTest::mouseClick(h.find<QPushButton>("navPos"), Qt::LeftButton);
        QTRY_VERIFY(h.screenAs<PosScreen>());
        PosScreen* desk = h.screenAs<PosScreen>();
        auto* search = desk->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QTRY_VERIFY(search->hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(!desk->state()->selectedAccount().is_null(), 20000);
        QTest::keyClicks(search, barcode);
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(desk->cartList()->rowCount(), 1, 20000);
        QTest::qWait(300); // every answer of the scan is in
        QCOMPARE(desk->state()->cart().size(), 1);
        QCOMPARE(desk->state()->cart()[0].quantity, 1.0);

        QTest::mouseClick(desk->findChild<QPushButton*>(QStringLiteral("payButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            h.topDialog() && h.topDialog()->objectName() == QStringLiteral("receiptDialog"), 20000);
        QVERIFY(h.notices.contains(QStringLiteral("Чек успешно пробит!")));
        QVERIFY(h.topDialog()
                    ->findChild<QLabel*>(QStringLiteral("receiptNumber"))
                    ->text()
                    .startsWith(QStringLiteral("Чек №: S-")));
        QVERIFY(h.topDialog()
                    ->findChild<QLabel*>(QStringLiteral("receiptItemName"))
                    ->text()
                    .contains(QStringLiteral("Молоко")));
        h.shot(QStringLiteral("20-e2e-receipt"));
        QVERIFY(desk->state()->cart().isEmpty());

        const auto after = runTask(api.searchProduct(barcode));
        QVERIFY(after.value);
        QCOMPARE(after.value->at("products").at(0).at("stock").get<double>(), stock - 1);
    }
};

QTEST_MAIN(TestDeskE2e)
#include "tst_desk_e2e.moc"
