// The sales desk driven through its real widgets against the test server.
#include "gui_helpers.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/journal/journal_screen.h"
#include "screens/pos/pos_screen.h"
#include "screens/pos/product_picker.h"
#include "screens/pos/scan_catcher.h"
#include "screens/receipt/receipt_dialog.h"
#include "services/product_cache.h"
#include "services/till_journal.h"
#include "ui/number_field.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace orvel;
using namespace orvel::testing;

namespace {

const QByteArray kSearch = "/api/cashier/products/search/";
const QByteArray kSale = "/api/cashier/sales/create/";

const char* kMetadata = R"({"clients":[{"id":5,"name":"Айбек"},{"id":6,"name":"Гульнара"}],
    "couriers":[{"id":8,"name":"Нурлан"}],"warehouses":[{"id":1,"is_default":true}],
    "accounts":[{"id":10,"name":"Касса","balance":"0.00","is_default":true},{"id":11,"name":"Банк","balance":1500.5}]})";

const char* kMilk = R"({"item_id":1,"variant_id":null,"name":"Молоко 3,2% 1 л","price":85.0,"stock":10,
    "unit":"PCS","is_product":true,"barcode":"4701000000019","sku":"MLK-1"})";
const char* kChicken =
    R"({"item_id":2,"variant_id":null,"name":"Курица охлажденная","price":360.0,"stock":2500,
    "unit":"KG","is_product":true,"barcode":"4702000000018","sku":"KUR-1"})";

QByteArray products(std::initializer_list<const char*> list) {
    QByteArray out = R"({"products":[)";
    bool first = true;
    for (const char* p : list) {
        out += (first ? "" : ",") + QByteArray(p);
        first = false;
    }
    return out + "]}";
}

const char* kReceipt =
    R"({"company_name":"ОсОО Береке","sale_number":"S-000042","created_at":"2024-05-01T10:15:00Z",
    "client_name":"Айбек","items":[{"name":"Молоко 3,2% 1 л","quantity":2.0,"total":"157.50","discount_amount":12.5},
    {"name":"Хлеб","quantity":1,"total":"40.00","discount_amount":0}],
    "total_amount":"197.50","paid_amount":197.5,"status_display":"Оплачено"})";

} // namespace

class TestPosScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    quint64 m_stamp = 5'000;
    QPointer<PosScreen> m_desk;

    PosScreen* openDesk(const QByteArray& metadata = kMetadata) {
        h->signIn();
        h->server.answerJson("GET", "/api/cashier/stats/", "{}");
        h->server.answerJson("GET", "/api/cashier/metadata/", metadata);
        h->start();
        if (!QTest::qWaitFor([&] { return h->screenAs<DashboardScreen>() != nullptr; })) {
            return nullptr;
        }
        h->nav()->pushNamed(QStringLiteral("/pos"));
        auto* desk = h->screenAs<PosScreen>();
        m_desk = desk;
        if (desk) {
            (void)QTest::qWaitFor([&] { return !h->server.requestsTo("/api/cashier/metadata/").empty(); });
            (void)QTest::qWaitFor([&] { return desk->state()->callsRunning() == 0; });
        }
        return desk;
    }

    QLineEdit* search() const { return m_desk->findChild<QLineEdit*>(QStringLiteral("searchField")); }
    template <typename T> T* on(const char* name) const {
        return m_desk->findChild<T*>(QString::fromLatin1(name));
    }

    void scan(const QString& code) {
        QTest::keyClicks(search(), code);
        QTest::keyClick(search(), Qt::Key_Return);
    }

    // A desk with one milk in the cart, and a server that books sales as S-1.
    PosScreen* deskWithMilkInCart() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        h->server.answerJson("POST", kSale, R"({"receipt":{"sale_number":"S-1"}})");
        PosScreen* desk = openDesk();
        if (desk) {
            scan(QStringLiteral("4701000000019"));
            (void)QTest::qWaitFor([desk] { return desk->cartList()->rowCount() == 1; });
        }
        return desk && desk->cartList()->rowCount() == 1 ? desk : nullptr;
    }

    // Keys stamped `gapMs` apart, as a scanner (a few ms) or a person (more) presses them, sent
    // where the platform sends keys: the focused widget, or the window when none is. "\r" is Enter.
    void pressStamped(const QString& keys, int gapMs) {
        for (const QChar c : keys) {
            const int key = c == QLatin1Char('\r') ? int(Qt::Key_Return) : Qt::Key_0 + c.digitValue();
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            e.setTimestamp(m_stamp += quint64(gapMs));
            QWidget* focus = QApplication::focusWidget();
            QApplication::sendEvent(focus ? focus : h->window.get(), &e);
        }
    }

    template <typename T = QLabel> T* rowChild(PosScreen* desk, int row, const char* name) const {
        return desk->cartList()->row(row)->findChild<T*>(QString::fromLatin1(name));
    }

    QString text(const char* name) const {
        auto* l = m_desk->findChild<QLabel*>(QString::fromLatin1(name));
        if (!l) {
            l = h->find<QLabel>(name);
        }
        return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }

private slots:
    // Whatever print server the machine has, these tests see none.
    void initTestCase() {
        qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("no-cups.sock")).toUtf8());
    }
    void init() { h = std::make_unique<Harness>(); }
    void cleanup() { h.reset(); }

    void scanPayAndReceipt() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        h->server.answerJson("POST", kSale, QByteArray(R"({"id":42,"receipt":)") + kReceipt + "}");
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        QCOMPARE(text("titleText"), QStringLiteral("Касса (POS) - Онлайн режим"));
        QTRY_VERIFY(search()->hasFocus());
        QVERIFY(on<QLabel>("emptyCart")->isVisible());

        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTRY_VERIFY(search()->hasFocus());
        QCOMPARE(search()->text(), QString());
        QCOMPARE(rowChild(desk, 0, "lineName")->text(), QStringLiteral("Молоко 3,2% 1 л"));
        QCOMPARE(rowChild(desk, 0, "lineStock")->text(), QStringLiteral("Остаток: 10"));
        QCOMPARE(rowChild(desk, 0, "linePrice")->text(), QStringLiteral("85.0 сом"));
        QCOMPARE(rowChild<QLineEdit>(desk, 0, "qtyField")->text(), QStringLiteral("1"));
        QCOMPARE(rowChild(desk, 0, "lineAmount")->text(), QStringLiteral("85.00 сом"));
        QCOMPARE(text("totalAmount"), QStringLiteral("85 сом"));
        QCOMPARE(desk->state()->cart().size(), 1); // twelve searches, one unit
        QVERIFY(!on<QLabel>("emptyCart")->isVisible());
        const auto changeColour = [this] {
            return on<QLabel>("changeAmount")->palette().color(QPalette::WindowText);
        };
        QCOMPARE(changeColour(), theme::red());
        // Not by colour alone: assistive technology hears the caption and that it is short.
        QCOMPARE(on<QLabel>("changeAmount")->accessibleName(), QStringLiteral("Сдача: 0.00 (недостаточно)"));
        QCOMPARE(on<QLabel>("totalAmount")->accessibleName(), QStringLiteral("Итого к оплате: 85 сом"));

        QTest::mouseClick(rowChild<QToolButton>(desk, 0, "linePlus"), Qt::LeftButton);
        QCOMPARE(rowChild<QLineEdit>(desk, 0, "qtyField")->text(), QStringLiteral("2"));
        QCOMPARE(text("totalAmount"), QStringLiteral("170 сом"));
        QTest::keyClicks(on<QLineEdit>("receivedField"), QStringLiteral("200"));
        // Typed keys reach a field other than search a moment later (see the scanner tests).
        QTRY_COMPARE(text("changeAmount"), QStringLiteral("30.00"));
        QCOMPARE(changeColour(), theme::green());
        h->shot(QStringLiteral("10-desk-cash"));

        QTest::mouseClick(on<QPushButton>("payButton"), Qt::LeftButton);
        QTRY_VERIFY(h->topDialog() && h->topDialog()->objectName() == QStringLiteral("receiptDialog"));
        QCOMPARE(h->notices.value(0), QStringLiteral("Чек успешно пробит!"));
        QCOMPARE(receiptText(h->topDialog(), QStringLiteral("receiptNumber")),
                 QStringLiteral("Чек №: S-000042"));
        h->shot(QStringLiteral("14-receipt"));
        QVERIFY(on<QLabel>("emptyCart")->isVisible());
        QCOMPARE(text("totalAmount"), QStringLiteral("0 сом"));
        QCOMPARE(text("changeAmount"), QStringLiteral("200.00"));
        QTest::mouseClick(h->find<QPushButton>("receiptClose"), Qt::LeftButton);
        QTRY_VERIFY(!h->topDialog());
        const auto sent = h->server.requestsTo(kSale);
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY(
            sent[0].body.contains(R"("items":[{"item_id":1,"variant_id":null,"quantity":2.0,"price":85.0,)"));
    }

    void keys_f2FindsAndF12Pays() {
        PosScreen* desk = deskWithMilkInCart();
        QVERIFY(desk);
        auto* qty = rowChild<QLineEdit>(desk, 0, "qtyField");
        qty->setFocus();
        QTest::keyClick(qty, Qt::Key_F2);
        QVERIFY(search()->hasFocus());
        QTest::keyClick(search(), Qt::Key_F12);
        QTRY_VERIFY(h->topDialog());
        QCOMPARE(h->server.requestsTo(kSale).size(), size_t(1));
        // Closing the receipt gives the focus back to the search field for the next scan.
        QTest::mouseClick(h->topDialog()->findChild<QPushButton*>("receiptClose"), Qt::LeftButton);
        QTRY_VERIFY(!h->topDialog());
        QVERIFY(search()->hasFocus());
    }

    // The next customer's first scan while the last receipt is still up closes the receipt
    // and rings the item up; keys typed at a person's pace into the receipt do neither.
    void scanWhileReceiptShown_closesItAndRingsUp() {
        PosScreen* desk = deskWithMilkInCart();
        QVERIFY(desk);
        QTest::keyClick(search(), Qt::Key_F12);
        QTRY_VERIFY(h->topDialog());
        QWidget* inReceipt = QApplication::focusWidget();
        QVERIFY(inReceipt && h->topDialog()->isAncestorOf(inReceipt));
        h->server.answerJson("GET", kSearch, products({kChicken}));
        pressStamped(QStringLiteral("4702"), 80); // no Enter: on the close button that closes by itself
        QTest::qWait(ScanCatcher::kMaxGapMs * 2);
        QVERIFY(h->topDialog());
        QCOMPARE(desk->cartList()->rowCount(), 0);
        pressStamped(QStringLiteral("4702000000018\r"), 2);
        QTRY_VERIFY(!h->topDialog());
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QCOMPARE(rowChild(desk, 0, "lineName")->text(), QStringLiteral("Курица охлажденная"));
        QTRY_VERIFY(search()->hasFocus());
    }

    // A scan while the product list is up rings up the scanned product and closes the list;
    // its Enter does not choose the product lit in the list.
    void scanWhileProductListShown_ringsUpTheScannedProduct() {
        h->server.answerJson("GET", kSearch, products({kMilk, kChicken}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        typeText(search(), QStringLiteral("Мол"));
        QTRY_VERIFY(h->topDialog());
        QVERIFY(h->topDialog()->isAncestorOf(QApplication::focusWidget()));
        h->server.answerJson("GET", kSearch, products({kChicken}));
        pressStamped(QStringLiteral("4702000000018\r"), 2);
        QTRY_VERIFY(!h->topDialog());
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTRY_COMPARE(desk->state()->callsRunning(), 0);
        QCOMPARE(desk->cartList()->rowCount(), 1);
        QCOMPARE(rowChild(desk, 0, "lineName")->text(), QStringLiteral("Курица охлажденная"));
        QTRY_VERIFY(search()->hasFocus());
    }

    // A scan too slow to be told from typing, with the pay button focused, rings the item up:
    // its digits go to the search field and its Enter searches there instead of paying.
    void slowScanOnPayButton_ringsUpInsteadOfPaying() {
        PosScreen* desk = deskWithMilkInCart();
        QVERIFY(desk);
        auto* pay = h->find<QPushButton>("payButton");
        pay->setFocus();
        h->server.answerJson("GET", kSearch, products({kChicken}));
        pressStamped(QStringLiteral("4702000000018\r"), 80);
        QTRY_COMPARE(desk->cartList()->rowCount(), 2);
        QCOMPARE(rowChild(desk, 1, "lineName")->text(), QStringLiteral("Курица охлажденная"));
        const auto searches = h->server.requestsTo(kSearch);
        QVERIFY(std::any_of(searches.begin(), searches.end(),
                            [](const auto& r) { return r.query == QStringLiteral("4702000000018"); }));
        QTest::qWait(ScanCatcher::kMaxGapMs * 2); // nothing held back lands late
        QCOMPARE(search()->text(), QString());
        QVERIFY(h->server.requestsTo(kSale).empty());
        QVERIFY(!h->topDialog());
    }

    // F12 from the received-amount field, then Esc: the next scan goes to the search field,
    // not onto the end of the amount.
    void payFromReceivedField_escClosesReceipt_focusInSearch() {
        PosScreen* desk = deskWithMilkInCart();
        QVERIFY(desk);
        auto* received = h->find<QLineEdit>("receivedField");
        received->setFocus();
        typeText(received, QStringLiteral("500"));
        QTest::keyClick(received, Qt::Key_F12);
        QTRY_VERIFY(h->topDialog());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!h->topDialog());
        QTRY_VERIFY(search()->hasFocus());
        QCOMPARE(received->text(), QStringLiteral("500"));
    }

    // A receipt of six lines with a client shows whole, with no scroll bar, on the common till
    // screens; the card stays inside the window.
    void sixLineReceipt_fitsATillScreen_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void sixLineReceipt_fitsATillScreen() {
        QFETCH(QSize, window);
        h->start();
        h->window->resize(window);
        QTest::qWait(50);
        Json receipt = Json::parse(kReceipt);
        receipt["client_name"] = "Айбек Султанов";
        receipt["items"] = Json::array();
        for (int i = 0; i < 6; ++i) {
            receipt["items"].push_back(Json{{"name", "Товар " + std::to_string(i)},
                                            {"quantity", 1},
                                            {"total", "10.00"},
                                            {"discount_amount", i % 2 ? 1.5 : 0}});
        }
        AppContext ctx;
        ctx.overlays = h->window->overlays();
        ctx.notices = h->window->notices();
        OverlayDialog* d = showReceiptDialog(ctx, receipt);
        QTest::qWait(50);
        auto* scroll = d->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        const QRect card(d->card()->mapTo(h->window.get(), QPoint(0, 0)), d->card()->size());
        QVERIFY(QRect(QPoint(0, 0), window).contains(card));
        const QWidget* paper = scroll->widget();
        QCOMPARE(paper->x(), scroll->viewport()->width() - paper->x() - paper->width()); // centred
        if (window == QSize(1280, 720)) {
            h->shot(QStringLiteral("15-receipt-six-lines"));
        }
    }

    void tallReceipt_noticeClearOfTheButtons() {
        h->start();
        h->window->resize(1024, 600);
        QTest::qWait(50);
        Json receipt = Json::parse(kReceipt);
        for (int i = 0; i < 40; ++i) {
            receipt["items"].push_back(
                Json{{"name", "Товар " + std::to_string(i)}, {"quantity", 1}, {"total", "1.00"}});
        }
        AppContext ctx;
        ctx.overlays = h->window->overlays();
        ctx.notices = h->window->notices();
        OverlayDialog* d = showReceiptDialog(ctx, receipt);
        h->window->notices()->show(QStringLiteral("Чек успешно пробит!"));
        QTest::qWait(50);
        auto* notice = h->window->notices();
        // Placed again once the dialog has been laid out.
        const auto clear = [&] {
            const QRect noticeRect(notice->mapTo(h->window.get(), QPoint(0, 0)), notice->size());
            for (const char* name : {"receiptClose", "receiptPrint"}) {
                auto* b = d->findChild<QPushButton*>(QString::fromLatin1(name));
                if (QRect(b->mapTo(h->window.get(), QPoint(0, 0)), b->size()).intersects(noticeRect)) {
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY(clear());
        // The amounts keep clear of the scroll bar.
        auto* scroll = d->findChild<QScrollArea*>();
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        const QWidget* paper = scroll->widget();
        QVERIFY(paper->mapTo(scroll, QPoint(paper->width(), 0)).x() + 8 <=
                scroll->verticalScrollBar()->mapTo(scroll, QPoint(0, 0)).x());
        // Tab keeps to the buttons, and the page keys scroll the receipt from them (the arrows
        // move between the buttons, as on any dialog).
        QCOMPARE(tabCycle(d->findChild<QPushButton*>("receiptClose")), QStringList{"receiptPrint"});
        QScrollBar* bar = d->findChild<QScrollArea*>()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QVERIFY(bar->value() > 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QVERIFY(bar->value() < bar->maximum());
    }

    // A name wraps onto a second line before it is cut, so its end (a size, a variant) stays in
    // view wherever two lines hold it; the stock line moves down below it.
    void longName_wrapsThenIsCut_wholeInTooltipAndForScreenReaders() {
        const char* shirt =
            R"({"item_id":9,"variant_id":null,"name":"Футболка хлопковая (M) с длинным описанием цвета и принта",
            "price":650.0,"stock":5,"unit":"PCS","is_product":true,"barcode":"4709","sku":"TS-M"})";
        h->server.answerJson("GET", kSearch, products({shirt}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        h->window->resize(1024, 600);
        scan(QStringLiteral("4709"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        const QString full = QStringLiteral("Футболка хлопковая (M) с длинным описанием цвета и принта");
        auto* name = rowChild(desk, 0, "lineName");
        auto* stock = rowChild(desk, 0, "lineStock");
        const auto oneLine = [name] {
            return QString(name->text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
        };
        QTRY_VERIFY(name->text().endsWith(QChar(0x2026)));
        QCOMPARE(name->text().count(QLatin1Char('\n')), 1);
        QVERIFY(full.startsWith(oneLine().chopped(1)));
        QVERIFY(stock->y() >= name->geometry().bottom());
        QCOMPARE(name->toolTip(), full);
        QCOMPARE(name->accessibleName(), full);

        h->window->resize(1920, 1000);
        QTRY_COMPARE(oneLine(), full);
        QCOMPARE(name->text().count(QLatin1Char('\n')), 1);
        QVERIFY(stock->y() >= name->geometry().bottom());
    }

    // A size stays with its unit when a name wraps: "0,9 л" moves down whole rather than
    // leaving "л" alone on the second line; a number not followed by a unit may still part.
    void nameWrap_keepsANumberWithItsUnit_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("firstLineFits");
        QTest::addColumn<QString>("shown");
        QTest::newRow("litres") << QStringLiteral("Молоко 2,5% 0,9 л") << QStringLiteral("Молоко 2,5% 0,9")
                                << QStringLiteral("Молоко 2,5%\n0,9 л");
        QTest::newRow("grams") << QStringLiteral("Сыр плавленый 200 г.")
                               << QStringLiteral("Сыр плавленый 200")
                               << QStringLiteral("Сыр плавленый\n200 г.");
        QTest::newRow("no unit") << QStringLiteral("Носки 2 пары") << QStringLiteral("Носки 2")
                                 << QStringLiteral("Носки 2\nпары");
    }
    void nameWrap_keepsANumberWithItsUnit() {
        QFETCH(QString, name);
        QFETCH(QString, firstLineFits);
        QFETCH(QString, shown);
        // Inside a window, not one itself: Windows makes a window wider than this narrow label.
        QWidget window;
        window.resize(400, 100);
        ElidedLabel label(name, &window, 2);
        label.resize(label.fontMetrics().horizontalAdvance(firstLineFits) + 2, 60);
        window.show();
        QCOMPARE(label.text(), shown);
        QCOMPARE(label.accessibleName(), name);
    }

    void selectionDialog_chooseOrDismiss() {
        h->server.answerJson(
            "GET", kSearch,
            products({kMilk, kChicken, R"({"item_id":3,"name":"Хлеб","price":40.0,"stock":null})"}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        typeText(search(), QStringLiteral("мол"));
        QTRY_VERIFY(h->topDialog());
        OverlayDialog* d = h->topDialog();
        QCOMPARE(d->objectName(), QStringLiteral("productDialog"));
        QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Выберите товар"));
        auto* list = d->findChild<QListView*>("productList");
        QVERIFY(list);
        const QAbstractItemModel* rows = list->model();
        QCOMPARE(rows->rowCount(), 3);
        const auto info = [rows](int r) {
            return rows->index(r, 0).data(ProductListModel::InfoRole).toString();
        };
        QCOMPARE(info(0), QStringLiteral("Цена: 85.0 сом | Остаток: 10"));
        QCOMPARE(info(2), QStringLiteral("Цена: 40.0 сом | Остаток: null"));
        h->shot(QStringLiteral("13-selection-dialog"));

        // A click on the scrim: nothing added, text kept.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!h->topDialog());
        QCOMPARE(desk->state()->cart().size(), 0);
        QCOMPARE(search()->text(), QStringLiteral("мол"));

        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_VERIFY(h->topDialog());
        // The keyboard picks the second row: Down, then Enter.
        auto* picker = h->topDialog()->findChild<QListView*>("productList");
        QTRY_VERIFY(picker->hasFocus());
        QCOMPARE(picker->currentIndex().row(), 0);
        QTest::keyClick(picker, Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QVERIFY(!h->topDialog());
        QCOMPARE(rowChild(desk, 0, "lineName")->text(), QStringLiteral("Курица охлажденная"));
        QCOMPARE(search()->text(), QString());
        QTRY_VERIFY(search()->hasFocus());

        // Assistive technology picks the third row with the row's press, as a click does.
        typeText(search(), QStringLiteral("мол"));
        QTRY_VERIFY(h->topDialog());
        auto* spoken = h->topDialog()->findChild<QListView*>("productList");
        QAccessibleInterface* cell =
            QAccessible::queryAccessibleInterface(spoken)->tableInterface()->cellAt(2, 0);
        QVERIFY(cell && cell->actionInterface());
        QCOMPARE(cell->actionInterface()->actionNames().first(), QAccessibleActionInterface::pressAction());
        cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(desk->cartList()->rowCount(), 2);
        QVERIFY(!h->topDialog());
        QCOMPARE(rowChild(desk, 1, "lineName")->text(), QStringLiteral("Хлеб"));
    }

    // The answer to the last digit can add the product before the scanner's Enter
    // arrives; that Enter must not take the focus the next scan needs.
    void enterAfterTheAdd_keepsFocusForTheNextScan() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        QTest::keyClicks(search(), QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTest::qWait(200);
        QTest::keyClick(search(), Qt::Key_Return);
        QVERIFY(search()->hasFocus());
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->state()->cart()[0].quantity, 2.0);
    }

    void notFound_keepsTextAndGivesUpFocus() {
        h->server.answerJson("GET", kSearch, R"({"products":[]})");
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        QTest::keyClicks(search(), QStringLiteral("zz"));
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_COMPARE(h->notices.value(0), QStringLiteral("Товар не найден"));
        QCOMPARE(search()->text(), QStringLiteral("zz"));
        QVERIFY(!search()->hasFocus());
        QCOMPARE(h->server.requestsTo(kSearch).size(), size_t(1));
        // The next scan finds no field focused and goes to the window: it still lands in
        // the search field, and the code alone is searched.
        QCOMPARE(QApplication::focusWidget(), nullptr);
        h->server.answerJson("GET", kSearch, products({kMilk}));
        pressStamped(QStringLiteral("4701000000019\r"), 2);
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTRY_COMPARE(desk->state()->callsRunning(), 0);
        QCOMPARE(desk->state()->cart()[0].quantity, 1.0);
        QTRY_VERIFY(search()->hasFocus());
        const auto searches = h->server.requestsTo(kSearch);
        QVERIFY(std::any_of(searches.begin(), searches.end(), [](const RecordedRequest& r) {
            return r.query == QStringLiteral("4701000000019");
        }));
        search()->setText(QStringLiteral("zz"));
        // The clear button empties the field, searches nothing and focuses it.
        search()->findChild<QAction*>("searchClear")->trigger();
        QCOMPARE(search()->text(), QString());
        QVERIFY(search()->hasFocus());
    }

    void debtWithoutClient_noticeNoRequest() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        auto* status = on<QComboBox>("statusSelector");
        QVERIFY(pressItem(status, 1));
        QCOMPARE(status->currentText(), QStringLiteral("В долг"));
        QCOMPARE(on<QPushButton>("payButton")->text(), QStringLiteral("ОФОРМИТЬ В ДОЛГ"));
        QVERIFY(!on<QPushButton>("cashTile")->isVisible());
        QVERIFY(!on<QLineEdit>("receivedField")->isVisible());
        QVERIFY(on<QComboBox>("courierSelector")->isVisible());
        h->shot(QStringLiteral("12-desk-debt"));
        QTest::mouseClick(on<QPushButton>("payButton"), Qt::LeftButton);
        QTRY_COMPARE(h->notices.value(0), QStringLiteral("Выберите клиента для продажи в долг!"));
        QTest::qWait(100);
        QVERIFY(h->server.requestsTo(kSale).empty());
        QVERIFY(on<QPushButton>("payButton")->isVisible());
    }

    // The tiles are one choice of two: radio buttons to assistive technology, and the arrows
    // move the choice between them, as between radio buttons.
    void paymentTiles_oneChoiceOfTwo() {
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        auto* cash = on<QPushButton>("cashTile");
        auto* card = on<QPushButton>("cardTile");
        QCOMPARE(QAccessible::queryAccessibleInterface(cash)->role(), QAccessible::RadioButton);
        QVERIFY(cash->isChecked() && !card->isChecked());
        cash->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cash, Qt::Key_Right);
        QCOMPARE(desk->state()->paymentMethod(), QStringLiteral("CARD"));
        QVERIFY(card->hasFocus() && card->isChecked() && !cash->isChecked());
        QTest::mouseClick(card, Qt::LeftButton); // the chosen one stays chosen
        QVERIFY(card->isChecked());
        QTest::keyClick(card, Qt::Key_Left);
        QCOMPARE(desk->state()->paymentMethod(), QStringLiteral("CASH"));
        QVERIFY(cash->isChecked() && !card->isChecked());
        // A screen reader chooses a radio button by its toggle action, which clicks nothing:
        // the sale must go as the tile it shows checked.
        QAccessible::queryAccessibleInterface(card)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
        QVERIFY(card->isChecked());
        QCOMPARE(desk->state()->paymentMethod(), QStringLiteral("CARD"));
        QTRY_VERIFY(on<QComboBox>("accountSelector")->isVisible());
    }

    void cardPane_accountsAndReceivedFieldStartsEmpty() {
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        auto* received = on<QLineEdit>("receivedField");
        QTest::keyClicks(received, QStringLiteral("50"));
        QTest::mouseClick(on<QPushButton>("cardTile"), Qt::LeftButton);
        auto* account = on<QComboBox>("accountSelector");
        QVERIFY(account->isVisible());
        QVERIFY(!received->isVisible());
        QCOMPARE(account->count(), 2);
        QCOMPARE(account->currentText(), QStringLiteral("Касса (0.00 сом)"));
        QCOMPARE(account->itemText(1), QStringLiteral("Банк (1500.5 сом)"));
        QVERIFY(pressItem(account, 1));
        QCOMPARE(account->currentText(), QStringLiteral("Банк (1500.5 сом)"));
        QCOMPARE(desk->state()->selectedAccount().dump(), std::string("11"));
        h->shot(QStringLiteral("11-desk-card"));
        QTest::mouseClick(on<QPushButton>("cashTile"), Qt::LeftButton);
        QVERIFY(received->isVisible());
        QCOMPARE(received->text(), QString());
        QCOMPARE(desk->state()->receivedAmount(), 50.0);
    }

    void refusedSale_keepsCart() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        Answer refused{400, "application/json", R"({"detail":"Недостаточно товара"})",
                       std::chrono::milliseconds(300)};
        h->server.answer("POST", kSale, refused);
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTest::mouseClick(on<QPushButton>("payButton"), Qt::LeftButton);
        QTRY_VERIFY(on<QWidget>("paySpinner")->isVisible());
        QTRY_VERIFY(on<QPushButton>("payButton")->isVisible());
        QCOMPARE(h->notices.size(), 1);
        QVERIFY2(h->notices[0].startsWith(QStringLiteral("Ошибка при пробитии: Exception: ")),
                 qPrintable(h->notices[0]));
        QCOMPARE(desk->cartList()->rowCount(), 1);
    }

    // The quantity field: typed text stays while it means the value; a clamp
    // rewrites it; a 0 typed on the way to 0.5 does not take the line away.
    void quantityField_editing() {
        h->server.answerJson("GET", kSearch, products({kChicken}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        scan(QStringLiteral("4702000000018"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        auto* qty = rowChild<QLineEdit>(desk, 0, "qtyField");
        qty->setFocus();
        qty->selectAll();
        QTest::keyClicks(qty, QStringLiteral("0"));
        QTRY_COMPARE(qty->text(), QStringLiteral("0"));
        QCOMPARE(desk->cartList()->rowCount(), 1);
        QTest::keyClicks(qty, QStringLiteral(".50"));
        QTRY_COMPARE(qty->text(), QStringLiteral("0.50"));
        QCOMPARE(desk->state()->cart()[0].quantity, 0.5);
        QCOMPARE(text("totalAmount"), QStringLiteral("180 сом"));

        qty->selectAll();
        QTest::keyClicks(qty, QStringLiteral("3"));
        QTRY_COMPARE(qty->text(), QStringLiteral("2.5"));
        QCOMPARE(qty->cursorPosition(), 3);
        QCOMPARE(h->notices.value(0), QStringLiteral("⚠️ Доступно только 2.500 кг"));
        QTest::keyClick(qty, Qt::Key_Down);
        QCOMPARE(qty->text(), QStringLiteral("2.4"));

        qty->selectAll();
        QTest::keyClick(qty, Qt::Key_Backspace);
        QCOMPARE(desk->cartList()->rowCount(), 1);
        QTest::keyClick(qty, Qt::Key_Return);
        QTRY_COMPARE(desk->cartList()->rowCount(), 0);
        QVERIFY(on<QLabel>("emptyCart")->isVisible());
    }

    // A scanner's burst into another field of the desk is searched as a scan and the field
    // keeps what it had; a person typing the same keys at a person's pace just types them.
    // Keys are judged by when they were pressed, so a desk that handles a burst late and all
    // at once still sees a scan. Each row presses the code's keys `gapMs` apart, then Enter;
    // unstamped keys are timed by the catcher's clock, which the row moves by hand.
    void burstIntoOtherField_isAScan_typingIsNot_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("stamped");
        QTest::addColumn<bool>("isScan");
        for (const char* field : {"receivedField", "qtyField"}) {
            for (const int gap : {2, 12}) {
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, scanner %2 ms").arg(QLatin1String(field)).arg(gap)))
                    << QByteArray(field) << gap << true << true;
            }
        }
        QTest::newRow("receivedField, person 80 ms") << QByteArray("receivedField") << 80 << true << false;
        QTest::newRow("receivedField, a gap just over a scanner's")
            << QByteArray("receivedField") << ScanCatcher::kMaxGapMs + 1 << true << false;
        QTest::newRow("no stamps, scanner 3 ms") << QByteArray("receivedField") << 3 << false << true;
        QTest::newRow("no stamps, person 80 ms") << QByteArray("receivedField") << 80 << false << false;
    }
    void burstIntoOtherField_isAScan_typingIsNot() {
        QFETCH(QByteArray, field);
        QFETCH(int, gapMs);
        QFETCH(bool, stamped);
        QFETCH(bool, isScan);
        h->server.answerJson("GET", kSearch, products({kMilk}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        h->server.answerJson("GET", kSearch, products({kChicken}));
        qint64 now = 1'000'000;
        desk->scanCatcher()->setClock([&now] { return now; });
        auto* target = field == "qtyField" ? rowChild<QLineEdit>(desk, 0, "qtyField") : on<QLineEdit>(field);
        target->setFocus();
        target->setText(QStringLiteral("1"));
        target->setCursorPosition(1);
        const QString before = target->text();
        const QString code = QStringLiteral("4702000000018");
        // Sent one after another with no event loop between: the thread is as late as it gets.
        quint64 stamp = 5'000;
        const auto press = [&](int key, const QString& text) {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
            e.setTimestamp(stamped ? stamp : 0);
            QApplication::sendEvent(target, &e);
            stamp += quint64(gapMs);
            now += gapMs;
        };
        for (const QChar c : code) {
            press(Qt::Key_0 + c.digitValue(), QString(c));
        }
        press(Qt::Key_Return, QStringLiteral("\r"));
        if (isScan) {
            QCOMPARE(target->text(), before);
            QTRY_COMPARE(desk->cartList()->rowCount(), 2);
            QTRY_VERIFY(search()->hasFocus());
        } else {
            QCOMPARE(target->text(), before + code);
            QTest::qWait(100);
            QCOMPARE(desk->cartList()->rowCount(), 1);
            for (const RecordedRequest& r : h->server.requestsTo(kSearch)) {
                QVERIFY(!r.query.contains(code));
            }
        }
    }

    // Space on a desk button presses it once: a quick tap (press and release at once, as
    // assistive tools and fast fingers send them; the release waits behind the held press),
    // or a key held down until it repeats.
    void spaceOnAButton_pressesItOnce_data() {
        QTest::addColumn<int>("repeats");
        QTest::newRow("tap") << 0;
        QTest::newRow("held, repeating") << 3;
    }
    void spaceOnAButton_pressesItOnce() {
        QFETCH(int, repeats);
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        for (const auto& [tile, method] : {std::pair{"cardTile", "CARD"}, std::pair{"cashTile", "CASH"}}) {
            auto* button = on<QAbstractButton>(tile);
            int clicks = 0;
            const auto counting = connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
            button->setFocus();
            const auto key = [button](QEvent::Type type, bool repeat) {
                QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
                QApplication::sendEvent(button, &e);
            };
            key(QEvent::KeyPress, false);
            for (int i = 0; i < repeats; ++i) {
                key(QEvent::KeyRelease, true);
                key(QEvent::KeyPress, true);
            }
            key(QEvent::KeyRelease, false);
            QTRY_COMPARE(desk->state()->paymentMethod(), QLatin1String(method));
            QTest::qWait(ScanCatcher::kMaxGapMs * 2);
            QCOMPARE(clicks, 1);
            QVERIFY(!button->isDown());
            disconnect(counting);
        }
    }

    // A query left in the search field (a product list closed by a click beside it): a scan
    // into the field searches the code alone, not the query with the code appended; a person
    // typing on after the query just types.
    void scanAfterALeftQuery_searchesTheCodeAlone_data() {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("isScan");
        QTest::newRow("scanner 2 ms") << 2 << true;
        QTest::newRow("person 80 ms") << 80 << false;
    }
    void scanAfterALeftQuery_searchesTheCodeAlone() {
        QFETCH(int, gapMs);
        QFETCH(bool, isScan);
        h->server.answerJson("GET", kSearch, products({kMilk, kChicken}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        search()->setFocus();
        typeText(search(), QStringLiteral("Вода"));
        QTRY_VERIFY(h->topDialog());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!h->topDialog() && search()->hasFocus());
        QCOMPARE(search()->text(), QStringLiteral("Вода"));
        h->server.answerJson("GET", kSearch, products({kChicken}));
        const QString code = QStringLiteral("4702000000018");
        quint64 stamp = 5'000;
        const auto press = [&](int key, const QString& text) {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
            e.setTimestamp(stamp);
            QApplication::sendEvent(search(), &e);
            stamp += quint64(gapMs);
        };
        for (const QChar c : code) {
            press(Qt::Key_0 + c.digitValue(), QString(c));
        }
        press(Qt::Key_Return, QStringLiteral("\r"));
        const auto searched = [&](const QString& q) {
            const auto all = h->server.requestsTo(kSearch);
            return std::any_of(all.begin(), all.end(),
                               [&](const RecordedRequest& r) { return r.query == q; });
        };
        if (isScan) {
            QTRY_COMPARE(desk->cartList()->rowCount(), 1);
            QVERIFY(searched(code));
            QTRY_COMPARE(search()->text(), QString());
        } else {
            QCOMPARE(search()->text(), QStringLiteral("Вода") + code);
            QTRY_VERIFY(searched(QStringLiteral("Вода") + code));
            QVERIFY(!searched(code));
        }
    }

    // A shop's own label, SKU-0001, scanned into the search field or another field of the
    // desk. A scanner presses Shift around each capital letter, and with the Russian keyboard
    // layout on, its keys arrive as ЫЛГ-0001: either way the label's code is searched, whole.
    void scanOfALabel_searchesItsCode_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("typed");
        for (const char* field : {"searchField", "receivedField"}) {
            for (const QString& typed : {QStringLiteral("SKU-0001"), QStringLiteral("ЫЛГ-0001")}) {
                QTest::newRow(qPrintable(QLatin1String(field) + QLatin1Char(' ') + typed))
                    << QByteArray(field) << typed;
            }
        }
    }
    void scanOfALabel_searchesItsCode() {
        QFETCH(QByteArray, field);
        QFETCH(QString, typed);
        h->server.answerJson("GET", kSearch, products({kChicken}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        auto* target = on<QLineEdit>(field);
        target->setFocus();
        quint64 stamp = 5'000;
        // As the platform sends a key: a press is offered as a shortcut first.
        const auto press = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text) {
            if (type == QEvent::KeyPress) {
                QKeyEvent offered(QEvent::ShortcutOverride, key, mods, text);
                QApplication::sendEvent(target, &offered);
            }
            QKeyEvent e(type, key, mods, text);
            e.setTimestamp(stamp += 2);
            QApplication::sendEvent(target, &e);
        };
        for (const QChar c : typed) {
            const bool capital = c.isUpper();
            if (capital) {
                press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString());
            }
            const int key = c.isDigit()             ? Qt::Key_0 + c.digitValue()
                            : c == QLatin1Char('-') ? int(Qt::Key_Minus)
                                                    : int(c.unicode());
            press(QEvent::KeyPress, key, capital ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
            if (capital) {
                press(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString());
            }
        }
        press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTRY_COMPARE(search()->text(), QString());
        // What was typed, as it grew, and then the code: never a code cut short.
        const QString code = QStringLiteral("SKU-0001");
        bool codeSearched = false;
        for (const RecordedRequest& r : h->server.requestsTo(kSearch)) {
            codeSearched = codeSearched || r.query == code;
            QVERIFY2(r.query == code || (target == search() && typed.startsWith(r.query)),
                     qPrintable(r.query));
        }
        QVERIFY(codeSearched);
        QCOMPARE(target == search() ? QString() : target->text(), QString());
    }

    // The keys listed on the desk do what they say; the focus comes back to search after
    // the help closes and after a line is removed from the keyboard.
    void keys_helpReceivedAndLineKeys() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        QVERIFY(on<QLabel>("keysLine")->text().contains(QStringLiteral("F9")));
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTRY_VERIFY(search()->hasFocus());

        QTest::keyClick(search(), Qt::Key_F9);
        QVERIFY(on<QLineEdit>("receivedField")->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QTRY_VERIFY(h->topDialog());
        QCOMPARE(h->topDialog()->objectName(), QStringLiteral("keysHelp"));
        h->shot(QStringLiteral("13-desk-keys-help"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!h->topDialog());
        QVERIFY(search()->hasFocus());

        // Tab from search reaches the line itself, where + − and Delete act on it.
        QTest::keyClick(search(), Qt::Key_Tab);
        QWidget* row = desk->cartList()->row(0);
        QTRY_VERIFY2(
            row->hasFocus(),
            qPrintable(QApplication::focusWidget()
                           ? QApplication::focusWidget()->objectName() + QStringLiteral(" ") +
                                 QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                           : QStringLiteral("none")));
        QCOMPARE(row->accessibleName(), QStringLiteral("Молоко 3,2% 1 л"));
        h->shot(QStringLiteral("12-desk-line-focused"));
        QTest::keyClick(row, Qt::Key_Plus);
        QTest::keyClick(row, Qt::Key_Plus);
        QTest::keyClick(row, Qt::Key_Minus);
        QTRY_COMPARE(desk->state()->cart()[0].quantity, 2.0);
        auto* qty = rowChild<QLineEdit>(desk, 0, "qtyField");
        qty->setFocus();
        QTest::keyClick(qty, Qt::Key_Plus);
        QTRY_COMPARE(desk->state()->cart()[0].quantity, 3.0);
        QCOMPARE(qty->text(), QStringLiteral("3"));
        // A name typed with the line selected goes to the search field, not nowhere.
        row->setFocus();
        QTest::keyClicks(row, QStringLiteral("zz"));
        QTRY_COMPARE(search()->text(), QStringLiteral("zz"));
        QVERIFY(search()->hasFocus());
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Delete);
        QCOMPARE(desk->cartList()->rowCount(), 0);
        QVERIFY(search()->hasFocus());

        // A scan while the help is up closes it and rings the item up.
        QTest::keyClick(search(), Qt::Key_F1);
        QTRY_VERIFY(h->topDialog());
        h->server.answerJson("GET", kSearch, products({kChicken}));
        pressStamped(QStringLiteral("4702000000018\r"), 2);
        QTRY_VERIFY(!h->topDialog());
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTRY_VERIFY(search()->hasFocus());
    }

    // Text set through assistive technology (Qt applies it as setText, so no textEdited) is
    // taken as typed: a code in the search finds its product, a quantity, a discount and the
    // cash received take effect.
    void assistiveTechnology_setsFieldsAsTyping() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        const auto setByAt = [](QWidget* field, const QString& text) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
            QVERIFY(a && a->editableTextInterface());
            a->setText(QAccessible::Value, text);
        };
        setByAt(search(), QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTRY_COMPARE(search()->text(), QString());
        setByAt(rowChild<QLineEdit>(desk, 0, "qtyField"), QStringLiteral("3"));
        QCOMPARE(desk->state()->cart()[0].quantity, 3.0);
        setByAt(rowChild<QLineEdit>(desk, 0, "discountField"), QStringLiteral("10"));
        QCOMPARE(desk->state()->cart()[0].discount, 10.0);
        QCOMPARE(text("totalAmount"), QStringLiteral("245 сом"));
        setByAt(on<QLineEdit>("receivedField"), QStringLiteral("300"));
        QCOMPARE(desk->state()->receivedAmount(), 300.0);
        QCOMPARE(text("changeAmount"), QStringLiteral("55.00"));
    }

    // Assistive technology meets the desk's dialogs as modal dialogs with their names.
    void dialogs_areModalDialogsToAssistiveTechnology() {
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        QTest::keyClick(search(), Qt::Key_F1);
        QTRY_VERIFY(h->topDialog());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h->topDialog());
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Dialog);
        QVERIFY(a->state().modal);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Клавиши кассы"));
    }

    // Rows are reused by position: removing the first line hands its fields to the next one.
    void removedRow_fieldsReusedByNextLine() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        PosScreenState* s = desk->state();
        s->_addToCart(Json::parse(kMilk));
        s->_addToCart(Json::parse(kChicken));
        s->_updateCartItem(1, CartField::Discount, 10);
        auto* firstQty = rowChild<QLineEdit>(desk, 0, "qtyField");
        auto* firstDiscount = rowChild<QLineEdit>(desk, 0, "discountField");
        QWidget* secondRow = desk->cartList()->row(1);
        // The cashier left a 0 in the first quantity while the line kept 1.
        firstQty->setFocus();
        firstQty->selectAll();
        QTest::keyClicks(firstQty, QStringLiteral("0"));
        QTest::mouseClick(rowChild<QToolButton>(desk, 0, "lineRemove"), Qt::LeftButton);
        QCOMPARE(desk->cartList()->rowCount(), 1);
        QCOMPARE(rowChild<QLineEdit>(desk, 0, "qtyField"), firstQty);
        QCOMPARE(firstQty->text(), QStringLiteral("1"));
        QCOMPARE(firstDiscount->text(), QStringLiteral("10"));
        QCOMPARE(rowChild(desk, 0, "lineName")->text(), QStringLiteral("Курица охлажденная"));
        QCOMPARE(rowChild(desk, 0, "lineAmount")->text(), QStringLiteral("350.00 сом"));
        QTRY_VERIFY(!secondRow->isVisible());
        // The cashier's line went: the next scan goes to the search field, not into the field
        // that now shows another line.
        QVERIFY(search()->hasFocus());
    }

    // A change to one line redraws that row only; the others keep their widgets and text.
    void severalLines_oneChangeRedrawsOneRow() {
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        PosScreenState* s = desk->state();
        s->_addToCart(Json::parse(kMilk));
        s->_addToCart(Json::parse(kMilk));
        s->_addToCart(Json::parse(kChicken));
        s->_updateCartItem(1, CartField::Quantity, 0.75);
        s->_addToCart(Json::parse(
            R"({"item_id":3,"variant_id":null,"name":"Хлеб пшеничный","price":40.0,"stock":null,"is_product":true})"));
        s->_updateCartItem(2, CartField::Discount, 5);
        s->_updateCartItem(0, CartField::Quantity, 12); // over the stock of 10
        QCOMPARE(desk->cartList()->rowCount(), 3);
        QCOMPARE(rowChild<QLineEdit>(desk, 0, "qtyField")->text(), QStringLiteral("10"));
        QCOMPARE(rowChild<QLineEdit>(desk, 1, "qtyField")->text(), QStringLiteral("0.75"));
        QCOMPARE(rowChild(desk, 2, "lineAmount")->text(), QStringLiteral("35.00 сом"));
        QCOMPARE(text("totalAmount"), QStringLiteral("1,155 сом"));
        h->shot(QStringLiteral("15-desk-several-lines"));
        auto* untouched = rowChild(desk, 0, "lineAmount");
        untouched->setText(QStringLiteral("sentinel"));
        s->stepUp(2);
        QCOMPARE(rowChild(desk, 2, "lineAmount")->text(), QStringLiteral("75.00 сом"));
        QCOMPARE(untouched->text(), QStringLiteral("sentinel"));
    }

    // Large sums at the window's least size: every figure of the row and the total still shows
    // whole (shot() fails on a widget drawn smaller than it fits).
    void largeSums_showWholeAtTheLeastWindow() {
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        h->window->resize(1024, 600);
        QTRY_COMPARE(h->window->width(), 1024);
        PosScreenState* s = desk->state();
        s->_addToCart(Json::parse(
            R"({"item_id":7,"variant_id":null,"name":"Телевизор 65 дюймов","price":1234567.5,"stock":null,"is_product":true})"));
        s->_updateCartItem(0, CartField::Quantity, 12);
        s->_updateCartItem(0, CartField::Discount, 100000);
        QCOMPARE(rowChild(desk, 0, "lineAmount")->text(), QStringLiteral("14714810.00 сом"));
        QCOMPARE(text("totalAmount"), QStringLiteral("14,714,810 сом"));
        settleLayouts();
        QCOMPARE(h->window->width(), 1024);
        for (const char* cell : {"linePrice", "lineAmount"}) {
            const QLabel* l = rowChild(desk, 0, cell);
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(), cell);
        }
        h->shot(QStringLiteral("15-desk-large-sums"));
    }

    void numberFieldFormat_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integral") << 3.0 << "3";
        QTest::newRow("negative integral") << -2.0 << "-2";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("fraction") << 0.25 << "0.25";
        QTest::newRow("tenth") << 0.1 << "0.1";
    }

    void numberFieldFormat() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(NumberField::_format(value), text);
    }

    void numberFieldSync_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("newValue");
        QTest::addColumn<QString>("text");
        QTest::newRow("same number kept") << "1.50" << 1.5 << "1.50";
        QTest::newRow("leading zero kept") << "01" << 1.0 << "01";
        QTest::newRow("other value rewritten") << "15" << 10.0 << "10";
        QTest::newRow("comma is no number") << "1,5" << 0.0 << "0";
    }

    void numberFieldSync() {
        QFETCH(QString, typed);
        QFETCH(double, newValue);
        QFETCH(QString, text);
        NumberField f;
        std::optional<double> reported;
        f.onChange = [&](double v) { reported = v; };
        f.setValue(7.0);
        QCOMPARE(f.text(), QStringLiteral("7"));
        f.selectAll();
        QTest::keyClicks(&f, typed);
        QVERIFY(reported.has_value());
        f.setValue(newValue);
        QCOMPARE(f.text(), text);
        QCOMPARE(f.cursorPosition(), int(text.size()));
    }

    void receiptContent_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("expected"); // objectName=text, or objectName! when absent
        QTest::newRow("full") << QByteArray(kReceipt) << QStringList{"receiptHeading=ОсОО Береке",
                                                                     "receiptNumber=Чек №: S-000042",
                                                                     "receiptDate=Дата: 01.05.2024 10:15",
                                                                     "receiptClient=Клиент: Айбек",
                                                                     "receiptTotal=197.50 с",
                                                                     "receiptPaid=197.5 с",
                                                                     "receiptStatus=Оплачено",
                                                                     "receiptBox=S-000042",
                                                                     "receiptItemDiscount=Скидка: 12.5",
                                                                     "receiptItemQuantity=2.0",
                                                                     "receiptItemTotal=157.50"};
        // The content of other records is the receipt document's; here, that the dialog leaves a part out.
        QTest::newRow("client null") << QByteArray(R"({"client_name":null,"items":[]})")
                                     << QStringList{"receiptClient!", "receiptItemName!", "receiptBox="};
    }

    void receiptContent() {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, expected);
        h->start();
        AppContext ctx;
        ctx.overlays = h->window->overlays();
        ctx.notices = h->window->notices();
        OverlayDialog* d = showReceiptDialog(ctx, Json::parse(record.toStdString()));
        // Every part shown is also a static text of its own for screen readers.
        QAccessibleInterface* doc = QAccessible::queryAccessibleInterface(d->findChild<ReceiptView*>());
        QVERIFY(doc);
        QStringList spoken;
        for (int i = 0; i < doc->childCount(); ++i) {
            QCOMPARE(doc->child(i)->role(), QAccessible::StaticText);
            spoken.append(doc->child(i)->text(QAccessible::Name));
        }
        for (const QString& e : expected) {
            if (e.endsWith(QLatin1Char('!'))) {
                QVERIFY2(!receiptPart(d, e.chopped(1)), qPrintable(e));
                continue;
            }
            const auto parts = e.split(QLatin1Char('='));
            QCOMPARE(receiptText(d, parts[0]), parts[1]);
            if (!parts[1].isEmpty()) {
                QVERIFY2(spoken.contains(parts[1]), qPrintable(parts[1]));
            }
        }
    }

    // No print server here: "ПЕЧАТЬ" says so instead of claiming the receipt went out.
    void receiptDialogs_stack_printWithoutPrinterSaysSo() {
        h->start();
        AppContext ctx;
        ctx.overlays = h->window->overlays();
        ctx.notices = h->window->notices();
        showReceiptDialog(ctx, Json::parse(kReceipt));
        OverlayDialog* second = showReceiptDialog(ctx, Json::parse(kReceipt));
        QCOMPARE(h->window->overlays()->openDialogs().size(), 2);
        auto* print = second->findChild<QPushButton*>("receiptPrint");
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(print, Qt::LeftButton);
        }
        QTRY_COMPARE(h->window->notices()->current(), QStringLiteral("Принтер не найден"));
        // Each press is answered, and the repeats are not queued behind the first.
        QTRY_COMPARE(h->notices.count(QStringLiteral("Принтер не найден")), 3);
        QCOMPARE(h->window->notices()->pending(), 0);
        QCOMPARE(h->window->overlays()->openDialogs().size(), 2);
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(h->window->overlays()->openDialogs().size(), 1);
    }

    // A desk closed with goods in the cart shows them again when it opens, and says so.
    void reopenedDesk_putsTheCartBack() {
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        desk->state()->_addToCart(Json::parse(kMilk));
        desk->state()->_addToCart(Json::parse(kChicken));
        desk->state()->_updateCartItem(1, CartField::Quantity, 0.75);
        TillJournal* journal = h->app->context().journal;
        QVERIFY(journal);
        QTRY_VERIFY(journal->cart().value_or(QByteArray()).contains("0.75"));
        h->find<QToolButton>("backButton")->click();
        QTRY_VERIFY(h->screenAs<DashboardScreen>());
        h->notices.clear();
        h->nav()->pushNamed(QStringLiteral("/pos"));
        desk = h->screenAs<PosScreen>();
        QVERIFY(desk);
        m_desk = desk;
        QTRY_COMPARE(desk->cartList()->rowCount(), 2);
        QCOMPARE(rowChild<QLineEdit>(desk, 1, "qtyField")->text(), QStringLiteral("0.75"));
        QCOMPARE(h->notices.value(0), QStringLiteral("Восстановлена незавершённая продажа: 2 поз."));
        h->shot(QStringLiteral("16-desk-cart-restored"));
    }

    // The answer to a sale is lost: the desk asks what to do. Put aside, the desk is free with
    // the next scan going to the search field, and the title shows one sale waiting; the list
    // behind it shows the sale, and the server's refusal once it is sent.
    void lostAnswer_choiceThenWaitingList() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        Answer lost;
        lost.dropConnection = true;
        h->server.answer("POST", kSale, lost);
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTest::keyClick(search(), Qt::Key_F12);
        QTRY_VERIFY(h->topDialog() && h->topDialog()->objectName() == QStringLiteral("doubtDialog"));
        QVERIFY(h->find<QLabel>("doubtText")->text().contains(QStringLiteral("85.00 сом")));
        QTRY_VERIFY(h->find<QPushButton>("doubtResend")->hasFocus());
        QCOMPARE(on<QPushButton>("payButton")->text(), QStringLiteral("НЕТ ОТВЕТА СЕРВЕРА…"));
        h->shot(QStringLiteral("17-desk-answer-lost"));

        // A choice must be made: Escape does not take it away.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(h->topDialog());
        QCOMPARE(h->server.requestsTo(kSale).size(), size_t(1));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(h->find<QPushButton>("doubtAside")->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!h->topDialog());
        QCOMPARE(desk->cartList()->rowCount(), 0);
        QTRY_VERIFY(search()->hasFocus());
        QPushButton* badge = h->find<QPushButton>("waitingBadge");
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("Не отправлено: 1"));
        QVERIFY(h->window->windowTitle().contains(QStringLiteral("не отправлено: 1")));

        // Earlier notices queued behind the first would hold back the one looked for.
        h->window->notices()->clear();
        h->server.answerJson("POST", kSale, R"({"error":"Товара нет на складе"})", 400);
        QTest::mouseClick(badge, Qt::LeftButton);
        QTRY_VERIFY(h->screenAs<JournalScreen>());
        auto* journal = h->screenAs<JournalScreen>();
        QCOMPARE(journal->table()->rowCount(), 1);
        // Reached by the mouse, the list still takes the arrow keys and Enter at once.
        QTRY_VERIFY(journal->table()->hasFocus());
        QCOMPARE(journal->table()->currentRow(), 0);
        QCOMPARE(journal->table()->item(0, 3)->text(), QStringLiteral("Отправлена, ответа нет"));
        h->find<QPushButton>("journalSend")->click();
        QTRY_COMPARE(journal->table()->item(0, 3)->text(), QStringLiteral("Отклонена сервером"));
        QVERIFY(journal->table()->item(0, 4)->text().contains(QStringLiteral("Товара нет на складе")));
        QTRY_VERIFY(!badge->isVisible());
        QTRY_VERIFY(h->notices.last().contains(QStringLiteral("отклонена сервером")));
        QCOMPARE(h->server.requestsTo(kSale).size(), size_t(2));
        QCOMPARE(h->server.requestsTo(kSale)[1].body, h->server.requestsTo(kSale)[0].body);
        h->shot(QStringLiteral("18-journal-refused"));
    }

    // In the unsent-sales list a row chosen as assistive technology chooses (selected, the
    // current row elsewhere) is the one whose receipt the button shows; a row's press shows
    // its own receipt.
    void journalReceipts_followTheChosenRow() {
        PosScreen* desk = deskWithMilkInCart();
        QVERIFY(desk);
        for (const char* number : {"S-1", "S-2"}) {
            h->server.answerJson("POST", kSale,
                                 QByteArray(R"({"receipt":{"sale_number":")") + number + "\"}}");
            if (desk->cartList()->rowCount() == 0) {
                scan(QStringLiteral("4701000000019"));
                QTRY_COMPARE(desk->cartList()->rowCount(), 1);
            }
            QTest::keyClick(search(), Qt::Key_F12);
            QTRY_VERIFY(h->topDialog());
            h->topDialog()->close();
            QTRY_VERIFY(!h->topDialog());
        }
        h->nav()->pushNamed(QStringLiteral("/journal"));
        QTRY_VERIFY(h->screenAs<JournalScreen>());
        QTableWidget* list = h->screenAs<JournalScreen>()->table();
        QTRY_COMPARE(list->rowCount(), 2);
        const int second = list->item(0, 4)->text().contains(QStringLiteral("S-2")) ? 0 : 1;
        QVERIFY(list->item(second, 4)->text().contains(QStringLiteral("S-2")));
        list->setCurrentCell(1 - second, 0);
        QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(list)->tableInterface();
        const auto shown = [this] { return receiptText(h->topDialog(), QStringLiteral("receiptNumber")); };

        cells->cellAt(second, 1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(list->currentRow(), 1 - second);
        h->find<QPushButton>("journalReceipt")->click();
        QTRY_VERIFY(h->topDialog());
        QCOMPARE(shown(), QStringLiteral("Чек №: S-2"));
        h->topDialog()->close();
        QTRY_VERIFY(!h->topDialog());

        cells->cellAt(1 - second, 3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(h->topDialog());
        QCOMPARE(shown(), QStringLiteral("Чек №: S-1"));
    }

    // Nobody at the server's address: the sale surely did not arrive, and the desk says so
    // rather than that it may be booked.
    void serverAway_saleSaysNotSent() {
        ApiSettings settings = settingsFor(h->server);
        settings.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:1/api"));
        h->settingsOverride = settings;
        h->signIn();
        h->start();
        QTRY_VERIFY(h->screenAs<DashboardScreen>());
        h->nav()->pushNamed(QStringLiteral("/pos"));
        PosScreen* desk = h->screenAs<PosScreen>();
        QVERIFY(desk);
        m_desk = desk;
        desk->state()->_addToCart(Json::parse(kMilk));
        QTest::keyClick(search(), Qt::Key_F12);
        QTRY_VERIFY(h->topDialog() && h->topDialog()->objectName() == QStringLiteral("doubtDialog"));
        QVERIFY(h->find<QLabel>("doubtText")->text().contains(QStringLiteral("не дошла до сервера")));
        QCOMPARE(on<QPushButton>("payButton")->text(), QStringLiteral("СЕРВЕР НЕДОСТУПЕН…"));
    }

    // Where the shop sells through an outage: a product seen before is found with no server
    // (its line says so), and the sale is booked at the till with a receipt that says it is
    // not yet confirmed and carries a local reference instead of a server number.
    void outage_sellsWithoutTheServer() {
        ApiSettings settings = settingsFor(h->server);
        settings.offlineSales = true;
        h->settingsOverride = settings;
        h->server.answerJson("GET", kSearch, products({kMilk}));
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        // A late answer of this scan would otherwise add the next scan's line as found online.
        QTRY_COMPARE(desk->state()->callsRunning(), 0);
        // The cache is written just after the scan is on screen.
        const auto kept =
            ProductCache::open(QDir(h->store->dataDir()).filePath(QStringLiteral("products.cache")));
        QVERIFY(kept);
        QTRY_COMPARE(member(kept->find(QStringLiteral("4701000000019")), "products").size(), size_t(1));
        desk->state()->removeLine(0);
        Answer down;
        down.dropConnection = true;
        h->server.answer("GET", kSearch, down);
        h->server.answer("POST", kSale, down);
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QVERIFY(rowChild(desk, 0, "lineStock")->text().contains(QStringLiteral("без связи, цена на")));
        QTest::mouseClick(on<QPushButton>("payButton"), Qt::LeftButton);
        QTRY_VERIFY(h->topDialog() && h->topDialog()->objectName() == QStringLiteral("doubtDialog"));
        h->find<QPushButton>("doubtOffline")->click();
        QTRY_VERIFY(h->topDialog() && h->topDialog()->objectName() == QStringLiteral("receiptDialog"));
        QVERIFY(receiptText(h->topDialog(), QStringLiteral("receiptNumber"))
                    .startsWith(QStringLiteral("Чек №: Б/С-")));
        QVERIFY(receiptText(h->topDialog(), QStringLiteral("receiptStatus"))
                    .contains(QStringLiteral("НЕ ПОДТВЕРЖДЁН")));
        QCOMPARE(desk->cartList()->rowCount(), 0);
        QCOMPARE(h->find<QPushButton>("waitingBadge")->text(), QStringLiteral("Не отправлено: 1"));
        h->shot(QStringLiteral("19-offline-receipt"));
    }

    void closedWhileSaleRuns_noCrashNoReceipt() {
        h->server.answerJson("GET", kSearch, products({kMilk}));
        Answer slow{200, "application/json", QByteArray(R"({"receipt":)") + kReceipt + "}"};
        slow.held = true;
        h->server.answer("POST", kSale, slow);
        PosScreen* desk = openDesk();
        QVERIFY(desk);
        scan(QStringLiteral("4701000000019"));
        QTRY_COMPARE(desk->cartList()->rowCount(), 1);
        QTest::mouseClick(on<QPushButton>("payButton"), Qt::LeftButton);
        QTRY_COMPARE(h->server.requestsTo(kSale).size(), size_t(1));
        h->find<QToolButton>("backButton")->click();
        QTRY_VERIFY(!h->screenAs<PosScreen>());
        QVERIFY(lateAnswerCameBack(h->server, kSale));
        QVERIFY(!h->topDialog());
        QVERIFY(!h->notices.contains(QStringLiteral("Чек успешно пробит!")));
    }
};

QTEST_MAIN(TestPosScreen)
#include "tst_pos_screen.moc"
