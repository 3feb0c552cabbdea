// The returns screen's real widgets, offscreen, against the in-process HTTPS server.
#include "gui_helpers.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/returns/return_screen.h"
#include "ui/widgets.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace orvel;
using namespace orvel::testing;

namespace {

// Amounts come in mixed JSON forms on purpose to be read alike: `total_amount` is a string, one
// price is 150 and the other 40.0, quantities are 2.0 and 3. The numbers agree with each other: 2
// × 150 + 3 × 40 = 420, and for the bread 3 sold less 1 returned leaves 2 returnable. Tests below
// compute their expected refunds from these prices and bounds, so change them together.
const QByteArray kFound =
    R"({"sale":{"id":42,"sale_number":"S-000042","status":"PAID","total_amount":"420.00"},
    "items":[{"id":17,"name":"Молоко 3,2% 1 л","price":150,"quantity_sold":2.0,"returned_quantity":0.0,"max_returnable":2.0},
             {"id":18,"name":"Хлеб бородинский","price":40.0,"quantity_sold":3,"returned_quantity":1,"max_returnable":2}]})";
// The refund of 300.00 is two units of item 17 at 150, matching what the first test sends.
// `client_name` is null, so the receipt must also open for a sale without a named client.
const QByteArray kReceipt = R"({"receipt":{"company_name":"ОсОО Береке","sale_number":"S-000042",
    "created_at":"15.12.2026 10:15","client_name":null,"items":[{"name":"Молоко 3,2% 1 л","sku":"MLK-1",
    "quantity":2.0,"total":"300.00"}],"refund_amount":"300.00"}})";

} // namespace

// Each slot runs on its own Harness, so server answers, request logs and notices never carry over
// from one test to the next.
class TestReturnScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;

    // Signs in, starts the window and clicks through to the returns screen. The answers are
    // registered before `start()`, so they are in place whenever the requests come. Failure is
    // reported as nullptr because QVERIFY returns without a value and cannot be used in a function
    // that returns a pointer; every caller must check the result first.
    ReturnScreen* openReturns() {
        h->signIn();
        h->server.answerJson("GET", "/api/cashier/stats/", "{}");
        // Account 10 is the default one, which is why the first test expects "Касса (1200.00 сом)"
        // in the selector and `"account_id":10` in the request without choosing an account.
        h->server.answerJson("GET", "/api/cashier/metadata/",
                             R"({"accounts":[{"id":10,"name":"Касса","balance":"1200.00","is_default":true},
                                             {"id":11,"name":"Банк","balance":"0.00"}]})");
        h->start();
        if (!QTest::qWaitFor([&] { return h->screenAs<DashboardScreen>() != nullptr; })) {
            return nullptr;
        }
        // The screen is looked up straight after the click, with no wait, so navigation has to
        // make it current before the click returns.
        QTest::mouseClick(h->find<QPushButton>("navReturn"), Qt::LeftButton);
        auto* screen = h->screenAs<ReturnScreen>();
        // Waits for the accounts to arrive, so that a test switching to an account refund finds
        // the selector filled. The result of the wait is dropped: a timeout here shows up later,
        // in the test that needs the accounts.
        if (screen) {
            (void)QTest::qWaitFor([&] { return screen->state()->accountsRevision() > 0; });
        }
        return screen;
    }

    // Looked up afresh on each call rather than kept, so it cannot point into the window of an
    // earlier Harness.
    QLineEdit* number() const { return h->find<QLineEdit>("receiptNumberField"); }

private slots:
    // QtTest calls `init()` before each test and `cleanup()` after it, even after a failed one. A
    // fresh server is what lets tests read the first request or notice by index 0.
    void init() { h = std::make_unique<Harness>(); }
    void cleanup() { h.reset(); }

    // The whole path of a refund: search, set a quantity, give a reason, choose an account, send,
    // read the receipt, and come back to an empty screen.
    void findChooseAndRefund_showsTheReturnReceipt() {
        ReturnScreen* screen = openReturns();
        QVERIFY(screen);
        QTRY_VERIFY(number()->hasFocus());
        h->shot(QStringLiteral("20-returns-empty"));
        // Registered before the search is sent; the same goes for every answer in these tests.
        h->server.answerJson("GET", "/api/cashier/returns/search/", kFound);
        // Should the field lose its focus, a number typed next still lands in it.
        number()->clearFocus();
        // The keys go to the window and not to the field, which has just lost its focus. The
        // leading "#" checks that the very first character arrives and is not used up by moving
        // the focus.
        typeIntoWindow(h->window.get(), QStringLiteral("#41"));
        QCOMPARE(number()->text(), QStringLiteral("#41"));
        // Text set through assistive technology is taken as typed, too.
        QAccessible::queryAccessibleInterface(number())->setText(QAccessible::Value, QStringLiteral("#42"));
        // Read from the state, not from the field: `QLineEdit::setText` emits textChanged but not
        // textEdited, so a screen that listened only for edits would show "#42" and still search
        // for "#41".
        QCOMPARE(screen->state()->receiptNumber(), QStringLiteral("#42"));
        QTest::keyClick(number(), Qt::Key_Return);
        // The state is waited for first and the labels after it, as the widgets may follow the
        // state a little later.
        QTRY_VERIFY(screen->state()->sale().has_value());
        QTRY_COMPARE(h->find<QLabel>("saleNumber")->text(), QStringLiteral("Чек: S-000042"));
        QCOMPARE(h->find<QLabel>("saleTotal")->text(), QStringLiteral("Сумма чека: 420.00 сом"));
        // An unescaped "#" in a URL starts the fragment and is not sent to the server, so this
        // holds only if the number is percent-encoded.
        QCOMPARE(h->server.requestsTo("/api/cashier/returns/search/").at(0).query, QStringLiteral("#42"));

        // Typed above the bound: the field keeps what was typed, the refund uses the bound.
        auto* milk = h->find<QLineEdit>("qty_17");
        // Quantity fields are named after the item's id, here 17, and start at zero, so nothing is
        // returned unless the cashier says so.
        QCOMPARE(milk->text(), QStringLiteral("0.0"));
        QCOMPARE(milk->accessibleDescription(), QStringLiteral("не больше 2.0")); // the " / 2.0" beside it
        QAccessible::queryAccessibleInterface(milk)->setText(QAccessible::Value, QStringLiteral("1"));
        // 1 × 150 = 150.00: the refund follows the quantity even when it was not set by key
        // presses.
        QCOMPARE(h->find<QLineEdit>("refundField")->text(), QStringLiteral("150.00"));
        milk->setFocus();
        // Selecting the old "1" makes the typed text replace it instead of joining it.
        milk->selectAll();
        typeText(milk, QStringLiteral("10"));
        QCOMPARE(milk->text(), QStringLiteral("10"));
        // 10 is cut to the bound of 2.0, and 2 × 150 = 300.00.
        QCOMPARE(h->find<QLineEdit>("refundField")->text(), QStringLiteral("300.00"));
        QVERIFY(milk->hasFocus()); // the card was not built anew under the cashier's fingers
        auto* reason = h->find<QPlainTextEdit>("reasonField");
        reason->setFocus();
        typeText(reason, QStringLiteral("Брак"));
        h->shot(QStringLiteral("21-returns-found"));

        // Chosen as a screen reader chooses it: by the toggle action, which clicks nothing.
        QAccessible::queryAccessibleInterface(h->find<QRadioButton>("methodAccount"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(h->find<QComboBox>("returnAccountSelector")->isVisible());
        // The default account is already chosen when the selector appears, shown as its name with
        // the balance in brackets.
        QCOMPARE(h->find<QComboBox>("returnAccountSelector")->currentText(),
                 QStringLiteral("Касса (1200.00 сом)"));
        h->shot(QStringLiteral("22-returns-account"));

        h->server.answerJson("POST", "/api/cashier/returns/process/", kReceipt);
        QTest::mouseClick(h->find<QPushButton>("processReturnButton"), Qt::LeftButton);
        QTRY_VERIFY(h->topDialog());
        // `value(0)` gives an empty string when there is no notice, so a missing one fails the
        // comparison instead of stopping the program on a bad index.
        QCOMPARE(h->notices.value(0), QStringLiteral("Возврат успешно оформлен!"));
        QCOMPARE(receiptText(h->topDialog(), QStringLiteral("returnTitle")), QStringLiteral("ЧЕК ВОЗВРАТА"));
        QCOMPARE(receiptText(h->topDialog(), QStringLiteral("receiptTotal")), QStringLiteral("300.00 с"));
        const Json sent =
            Json::parse(h->server.requestsTo("/api/cashier/returns/process/").at(0).body.toStdString());
        // Compared as text, so key order counts as well as values. The "10" left in the field is
        // sent as the bound, 2.0, and item 18, whose quantity stayed at zero, is left out of
        // `items` altogether.
        QCOMPARE(
            QByteArray::fromStdString(sent.dump()),
            QByteArray(
                R"({"sale_id":42,"items":{"17":2.0},"refund_amount":300.0,"account_id":10,"reason":"Брак"})"));
        h->shot(QStringLiteral("23-return-receipt"));
        QTest::mouseClick(h->topDialog()->findChild<QPushButton*>(QStringLiteral("receiptClose")),
                          Qt::LeftButton);
        // Closing the receipt is what clears the sale and the number, so the checks below wait
        // until the dialog is gone.
        QTRY_VERIFY(!h->topDialog());
        QCOMPARE(number()->text(), QString());
        QVERIFY(!screen->state()->sale());
        QVERIFY(number()->hasFocus()); // ready for the next receipt
    }

    // A spinner is on the accessibility tree as a busy progress bar with its name.
    void spinner_isBusyForScreenReaders() {
        Spinner spinner;
        spinner.show();
        // Qt owns and caches the interface it returns here, so it must not be deleted.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&spinner);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::ProgressBar);
        QVERIFY(a->state().busy);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Загрузка"));
    }

    // A sale with nothing left to return says so where the return button would be.
    void fullyReturnedSale_saysSoInsteadOfOffering() {
        // One unit sold and one returned leave `max_returnable` at 0, which is the case under
        // test.
        ReturnScreen* screen = openReturns();
        QVERIFY(screen);
        h->server.answerJson(
            "GET", "/api/cashier/returns/search/",
            R"({"sale":{"id":42,"sale_number":"S-000042","status":"PAID","total_amount":"150.00"},
            "items":[{"id":17,"name":"Молоко 3,2% 1 л","price":150,"quantity_sold":1,"returned_quantity":1,
            "max_returnable":0}]})");
        typeText(number(), QStringLiteral("S-000042"));
        QTest::keyClick(number(), Qt::Key_Return);
        QTRY_VERIFY(screen->state()->sale().has_value());
        QTRY_VERIFY(h->find<QLabel>("allReturned")->isVisible());
        // The button is looked up by name and used, so it has to stay in the screen as a hidden
        // widget and not be removed.
        QVERIFY(!h->find<QPushButton>("processReturnButton")->isVisible());
        h->shot(QStringLiteral("24-returns-all-returned"));
    }

    // Tab goes down the screen as it is shown: the number, the search, each line's quantity,
    // then the panel, although the line cards are made last; and round again, with no stop
    // that cannot show it has the focus.
    void tab_walksTheScreenInShownOrder() {
        ReturnScreen* screen = openReturns();
        QVERIFY(screen);
        h->server.answerJson("GET", "/api/cashier/returns/search/", kFound);
        typeText(number(), QStringLiteral("42"));
        QTest::keyClick(number(), Qt::Key_Return);
        QTRY_VERIFY(screen->state()->sale().has_value());
        // Waits for the last line's field, not just the sale: the cards must all be shown before
        // the tab order means anything.
        QTRY_VERIFY(h->find<QLineEdit>("qty_18")->isVisible());
        // The list begins after the starting field and does not repeat it. `methodCash` stands for
        // both methods, since an exclusive group of radio buttons is a single tab stop at its
        // checked button, and the account selector is absent because cash is chosen.
        QCOMPARE(tabCycle(number()),
                 (QStringList{"findSaleButton", "qty_17", "qty_18", "reasonField", "refundField",
                              "methodCash", "processReturnButton", "backButton"}));
    }

    // At the window's least size, with the account selector shown too, the panel keeps every
    // field whole and the lines keep room for a whole line card.
    void leastWindow_panelWholeAndALineInView() {
        ReturnScreen* screen = openReturns();
        QVERIFY(screen);
        h->window->resize(1024, 600);
        // The size is confirmed before the search, so the sale is laid out in the small window
        // from the start.
        QTRY_COMPARE(h->window->height(), 600);
        h->server.answerJson("GET", "/api/cashier/returns/search/", kFound);
        typeText(number(), QStringLiteral("42"));
        QTest::keyClick(number(), Qt::Key_Return);
        QTRY_VERIFY(screen->state()->sale().has_value());
        QTest::mouseClick(h->find<QRadioButton>("methodAccount"), Qt::LeftButton);
        QTRY_VERIFY(h->find<QComboBox>("returnAccountSelector")->isVisible());
        // Heights are read below without retrying, so pending layout work has to be done first.
        settleLayouts();
        QCOMPARE(h->window->height(), 600); // the panel grew inside the window, not the window
        // The second call only builds the failure message, which then names the squeezed fields.
        QVERIFY2(squeezed(screen).isEmpty(), qPrintable(squeezed(screen).join(QStringLiteral(", "))));
        const QWidget* lines = h->find<QWidget>("returnLines");
        // The card is reached as the parent of its quantity field, so that field must stay a
        // direct child of the card.
        const QWidget* card = h->find<QLineEdit>("qty_17")->parentWidget();
        // The height that counts is that of the parent of `returnLines`, since the inner widget
        // may be taller than the part in view.
        QVERIFY2(
            lines->parentWidget()->height() >= card->height(),
            qPrintable(QStringLiteral("%1 < %2").arg(lines->parentWidget()->height()).arg(card->height())));
        h->shot(QStringLiteral("25-returns-least-window"));
    }

    // A name longer than its card ends in "…"; the whole name is in the tooltip and is what a
    // screen reader hears.
    void longName_endsInEllipsis() {
        ReturnScreen* screen = openReturns();
        QVERIFY(screen);
        const QString name = QStringLiteral("Футболка хлопковая (M) с длинным описанием цвета, размера, "
                                            "сезона и коллекции, которое не помещается в строку карточки");
        // The name is pasted into the JSON as it is, so it must not hold quotes or backslashes.
        // The sale has no status or total, and must still be accepted.
        h->server.answerJson(
            "GET", "/api/cashier/returns/search/",
            R"({"sale":{"id":1,"sale_number":"S-1"},"items":[{"id":5,"name":")" + name.toUtf8() +
                R"(","price":1,"quantity_sold":1,"returned_quantity":0,"max_returnable":1}]})");
        typeText(number(), QStringLiteral("1"));
        QTest::keyClick(number(), Qt::Key_Return);
        QTRY_VERIFY(screen->state()->sale().has_value());
        auto* title = h->find<QLabel>("returnLineName");
        QTRY_VERIFY(title->isVisible() && title->text().endsWith(QChar(0x2026)));
        // The ellipsis is one character, U+2026, so `chopped(1)` removes exactly it, and what
        // remains must be an unaltered beginning of the name.
        QVERIFY(name.startsWith(title->text().chopped(1)));
        QCOMPARE(title->toolTip(), name);
        QCOMPARE(title->accessibleName(), name);
    }

    // After the server refuses a refund the sale stays open for another try, with each quantity
    // shown as the bounded value that was used, not as it was typed.
    void refusal_keepsTheSaleAndShowsStoredQuantities() {
        ReturnScreen* screen = openReturns();
        QVERIFY(screen);
        h->server.answerJson("GET", "/api/cashier/returns/search/", kFound);
        typeText(number(), QStringLiteral("42"));
        QTest::mouseClick(h->find<QPushButton>("findSaleButton"), Qt::LeftButton);
        QTRY_VERIFY(screen->state()->sale().has_value());
        auto* bread = h->find<QLineEdit>("qty_18");
        QTRY_VERIFY(bread->isVisible());
        bread->selectAll();
        typeText(bread, QStringLiteral("5"));
        h->server.answer(
            "POST", "/api/cashier/returns/process/",
            Answer{400, "application/json", R"({"detail":"Нельзя вернуть больше, чем осталось"})"});
        QTest::mouseClick(h->find<QPushButton>("processReturnButton"), Qt::LeftButton);
        QTRY_COMPARE(h->notices.size(), 1);
        // Only the fixed beginning is compared; what follows depends on how the refusal is worded.
        QVERIFY(h->notices[0].startsWith(QStringLiteral("Ошибка: Exception: Failed to process return: ")));
        // Both conditions are polled together, so the checks below run after the refused request
        // has fully ended.
        QTRY_VERIFY(screen->state()->sale().has_value() && !screen->state()->busy());
        // The 5 typed above was cut to 2, and the field now shows it as "2.0"; 2 × 40 gives the
        // 80.00 below. The field is looked up again instead of through `bread`, since the cards
        // may have been rebuilt and the old pointer left dangling.
        QTRY_COMPARE(h->find<QLineEdit>("qty_18")->text(), QStringLiteral("2.0"));
        QCOMPARE(h->find<QLineEdit>("refundField")->text(), QStringLiteral("80.00"));
        // The refusal's notice is clear of the button it is about, and of every other control.
        auto* notice = h->window->notices();
        QVERIFY(notice->isVisible());
        // Returns the names of visible buttons and line edits that the notice overlaps. The notice
        // and the controls have different parents, so both rectangles are mapped to window
        // coordinates before they are compared.
        const auto covered = [&] {
            const QRect noticeRect(notice->mapTo(h->window.get(), QPoint(0, 0)), notice->size());
            QStringList names;
            for (QWidget* c : screen->findChildren<QWidget*>()) {
                if (c->isVisible() && (qobject_cast<QPushButton*>(c) || qobject_cast<QLineEdit*>(c)) &&
                    QRect(c->mapTo(h->window.get(), QPoint(0, 0)), c->size()).intersects(noticeRect)) {
                    names << c->objectName();
                }
            }
            return names;
        };
        // Polled, as the notice may still be moving or the layout settling; naming the covered
        // controls makes a failure readable.
        QTRY_COMPARE(covered(), QStringList());
        h->shot(QStringLiteral("25-returns-refused"));
    }
};

// Supplies a `main()` with a QApplication, which widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file, and it must come after the
// class.
QTEST_MAIN(TestReturnScreen)
#include "tst_return_screen.moc"
