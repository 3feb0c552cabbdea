// The sales history and one sale's details, real widgets offscreen, against the test server.
#include "gui_helpers.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/sales/sale_details_screen.h"
#include "screens/sales/sales_history_screen.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

using namespace orvel;
using namespace orvel::testing;

namespace {

// Builds a list answer of n sales with the highest id first, so row r holds id n - r: with 60
// sales, row 0 is S-000060 and row 1 is S-000059. Tests work out ids and paths from this rule.
// With n = 0 the result is still valid JSON with an empty list.
QByteArray manySales(int n) {
    QByteArray out = R"({"sales":[)";
    // Rows take the statuses in turn, by i % 7. The last one, "odd", is not like the others, so
    // the list also has to show a status it has no special case for.
    const char* statuses[] = {"PAID", "DEBT", "PARTIAL", "CANCELED", "PENDING", "COMPLETED", "odd"};
    for (int i = 0; i < n; ++i) {
        const int id = n - i;
        const char* st = statuses[i % 7];
        // Each `arg()` fills the lowest marker still left, so the calls must stay in marker order,
        // and `id` is passed twice, for %1 and %2. No value may contain a percent sign followed by
        // a digit, or a later call would fill it. For n = 60 and i = 1 this gives id 59, S-000059,
        // 10:01, DEBT, total 101.00, paid 0.00, not fully paid, 101.5 remaining. The phone carries
        // its own quotes so that null can go in without them.
        out += (i ? "," : "") +
               QStringLiteral(R"({"id":%1,"sale_number":"S-%2","date":"15.12.2026 10:%3",)"
                              R"("client_name":"%4","client_phone":%5,"status":"%6",)"
                              R"("payment_status":"%7","total_amount":"%8.00","paid_amount":"%9.00",)"
                              R"("is_fully_paid":%10,"remaining_amount":%11,"owner_name":"%12"})")
                   .arg(id)
                   .arg(id, 6, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(i % 3 ? QStringLiteral("Айбек Султанов") : QStringLiteral("Обычный покупатель"))
                   .arg(i % 3 ? QStringLiteral("\"+996 555 12 34 56\"") : QStringLiteral("null"))
                   .arg(QLatin1String(st))
                   .arg(QString::fromLatin1(st).toLower())
                   .arg(100 + i)
                   .arg(i % 7 == 1 ? 0 : 100 + i)
                   .arg(i % 7 == 1 ? QStringLiteral("false") : QStringLiteral("true"))
                   .arg(i % 7 == 1 ? QString::number(100 + i) + QStringLiteral(".5") : QStringLiteral("0"))
                   .arg(i % 5 ? QStringLiteral("анна Кассир") : QStringLiteral("Бакыт"))
                   .toUtf8();
    }
    return out + "]}";
}

// The sums agree: 650 less 10% is 585, 170 + 585 = 755, and 755 - 455 leaves 300. `status` and
// `payment_status` differ, so a test can tell which of them a label shows. Only one item has a
// variant, and `remaining_amount` is a number while the other totals are strings.
const QByteArray kDetail =
    R"({"sale":{"id":42,"sale_number":"S-000042","status":"PAID","payment_status":"DEBT",
    "created_at":"2024-05-01T10:15:00Z","items":[
      {"name":"Молоко 3,2% 1 л","variant":null,"quantity":2.0,"price":"85.00","discount_percent":0,"total_price":"170.00"},
      {"name":"Футболка хлопковая","variant":"M","quantity":1,"price":"650.00","discount_percent":10.0,"total_price":"585.00"}],
    "total_amount":"755.00","paid_amount":"455.00","remaining_amount":300,"client_name":"Айбек","client_phone":null,
    "owner_name":"Анна"}})";

// A paint device that keeps the texts drawn on it, as drawn: what a cell shows of its text.
class TextRecorder final : public QPaintDevice {
public:
    // Filled by the engine through a pointer, one entry for each text item drawn.
    QStringList texts;
    // A const method has to hand out a non-const engine, which is why `m_engine` is mutable.
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    // QPainter and fonts ask the device for its size and resolution. 2000 by 2000 leaves ample
    // room for one cell, and 96 dots per inch fixes how point sizes turn into pixels, so the
    // measurements do not depend on a real screen.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatioScaled:
            // This metric is the pixel ratio multiplied by Qt's fixed scale, so returning the
            // scale itself means a ratio of 1.
            return int(devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    // Discards everything but text. It claims all features so that QPainter passes drawing
    // straight on instead of emulating what an engine lacks.
    struct Engine final : QPaintEngine {
        QStringList* texts;
        explicit Engine(QStringList* t) : QPaintEngine(AllFeatures), texts(t) {}
        // Must return true, or QPainter would refuse to start and no text would be recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Takes the text as it reaches the device, after any shortening by the delegate. The base
        // class would turn it into outlines, from which it could not be read back.
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts->append(item.text()); }
        Type type() const override { return User; }
    };
    // Declared after `texts`, whose address it keeps, so the list is built before the engine and
    // destroyed after it.
    mutable Engine m_engine{&texts};
};

} // namespace

// A double click as the platform delivers it: the second press comes as the double click.
void doubleClick(QWidget* w, QPoint at) {
    // The first press and release make a full click; the double-click event then takes the place
    // of the second press and needs a release of its own. A widget that acts on release therefore
    // sees two clicks.
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// Whether `node` or anything under it on the accessibility tree has the name.
bool accessibleNamed(QAccessibleInterface* node, const QString& name, int depth = 0) {
    // A child may be null, and the depth limit ends the search should the tree be very deep or
    // lead back into itself.
    if (!node || depth > 40) {
        return false;
    }
    if (node->text(QAccessible::Name) == name) {
        return true;
    }
    // Depth first, stopping at the first match.
    for (int i = 0; i < node->childCount(); ++i) {
        if (accessibleNamed(node->child(i), name, depth + 1)) {
            return true;
        }
    }
    return false;
}

// As on the returns screen, every test has its own Harness, so request counts such as "one list
// request" start from zero.
class TestSalesHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;

    // Opens the history with the given list answer and returns only when the rows have finished
    // coming in. Nullptr means that the dashboard did not appear, the screen did not open or the
    // list did not finish loading; callers check it before using the table.
    SalesHistoryScreen* openHistory(const QByteArray& sales) {
        h->signIn();
        h->server.answerJson("GET", "/api/cashier/stats/", "{}");
        h->server.answerJson("GET", "/api/cashier/sales/", sales);
        h->start();
        if (!QTest::qWaitFor([&] { return h->screenAs<DashboardScreen>() != nullptr; })) {
            return nullptr;
        }
        QTest::mouseClick(h->find<QPushButton>("navSales"), Qt::LeftButton);
        auto* screen = h->screenAs<SalesHistoryScreen>();
        // Both flags must be down: after loading ends, rows may still be streaming into the model,
        // and a row count taken then would be short.
        if (screen &&
            !QTest::qWaitFor([&] { return !screen->state()->loading() && !screen->state()->streaming(); })) {
            return nullptr;
        }
        return screen;
    }

    // A screen may hold several labels of this name, so hidden ones are skipped. With none visible
    // the result is empty, which lets a QTRY_COMPARE keep polling while pages change.
    QString visibleTitle() const {
        for (auto* l : h->screen()->findChildren<QLabel*>(QStringLiteral("titleText"))) {
            if (l->isVisible()) {
                return l->text();
            }
        }
        return {};
    }

    // The point is in viewport coordinates, as `visualRect()` gives them, so clicks must be sent
    // to `t->viewport()` and not to the table. The row has to be scrolled into view for the point
    // to lie inside the viewport.
    QPoint cellPoint(QTableView* t, int row, int column, int dx = 0) {
        const QRect r = t->visualRect(t->model()->index(row, column));
        return QPoint(r.center().x() + dx, r.center().y());
    }

private slots:
    void init() { h = std::make_unique<Harness>(); }
    void cleanup() { h.reset(); }

    void rows_copy_reprint_detailsAndBack() {
        SalesHistoryScreen* screen = openHistory(manySales(60));
        QVERIFY(screen);
        QTableView* t = screen->table();
        // Loading the list must raise no notice; the later check of notice 0 also relies on that.
        QCOMPARE(h->notices, QStringList());
        QCOMPARE(t->model()->rowCount(), 60);
        QVERIFY(!h->find<QLabel>("salesEmpty")->isVisible());
        h->shot(QStringLiteral("30-sales-history"));

        // The copy symbol: the number on the clipboard, the notice, no details page.
        QStyleOptionViewItem option;
        // The delegate works out the symbol's place from the cell's rectangle and font, so the
        // option is filled with the table's own values to get the place where it was painted.
        option.rect = t->visualRect(t->model()->index(0, 0));
        option.font = t->font();
        // The cast is unchecked: the table must have a SalesDelegate set, or the call below is
        // undefined.
        const auto* delegate = static_cast<SalesDelegate*>(t->itemDelegate());
        const QPoint copy = delegate->copyRect(option, t->model()->index(0, 0)).center();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("S-000060"));
        QCOMPARE(h->notices.value(0), QStringLiteral("Номер чека скопирован"));
        // A click on the symbol must not also count as a click on the row, which would leave this
        // screen.
        QVERIFY(h->screenAs<SalesHistoryScreen>());

        // Two quick clicks on the printer: two dialogs, one over the other.
        h->server.answerJson("GET", "/api/cashier/sales/59/receipt/",
                             R"({"receipt":{"sale_number":"S-000059","items":[],"total_amount":"101.00"}})");
        // Row 1 of 60 is sale 59, whose receipt was registered above. The clicks are sent directly
        // to the viewport, so the second reaches the table whatever the first has opened.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cellPoint(t, 1, SalesTableModel::PrintColumn));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cellPoint(t, 1, SalesTableModel::PrintColumn));
        QTRY_COMPARE(h->window->overlays()->openDialogs().size(), 2);
        // Each click makes its own request; the receipt is not kept from the first.
        QCOMPARE(h->server.requestsTo("/api/cashier/sales/59/receipt/").size(), size_t(2));
        // Closes from the top down. The short wait lets the event loop finish each closing before
        // the next dialog is looked up.
        while (h->topDialog()) {
            h->topDialog()->close();
            QTest::qWait(10);
        }
        // A double click on either symbol is two clicks on it, and opens no details page.
        doubleClick(t->viewport(), cellPoint(t, 1, SalesTableModel::PrintColumn));
        QTRY_COMPARE(h->window->overlays()->openDialogs().size(), 2);
        // The count covers the whole test: two requests from the single clicks and two from the
        // double click.
        QCOMPARE(h->server.requestsTo("/api/cashier/sales/59/receipt/").size(), size_t(4));
        while (h->topDialog()) {
            h->topDialog()->close();
            QTest::qWait(10);
        }
        // Cleared because the first copy left the same number there, which would let the check
        // below pass without a new copy.
        QGuiApplication::clipboard()->clear();
        doubleClick(t->viewport(), copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("S-000060"));
        // Nothing is expected to happen, so there is nothing to poll for; the wait gives a wrongly
        // opened page time to appear.
        QTest::qWait(50);
        QVERIFY(h->screenAs<SalesHistoryScreen>());

        // A row elsewhere opens its details; back shows the history as it was.
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum() / 2);
        const int scrolled = t->verticalScrollBar()->value();
        // The row depends on the window's height and the scroll position, so both the row and its
        // id are read from the table instead of being written as constants.
        const int row = t->rowAt(t->viewport()->height() / 2);
        const QString id = screen->state()->model()->row(row).text(SaleRow::Id);
        // Whatever row was hit, the answer is `kDetail`, so the title below is S-000042 and not
        // the number of the clicked row.
        h->server.answerJson("GET", "/api/cashier/sales/" + id.toLatin1() + "/", kDetail);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          cellPoint(t, row, SalesTableModel::ClientColumn));
        QTRY_VERIFY(h->screenAs<SaleDetailsScreen>());
        QTRY_COMPARE(visibleTitle(), QStringLiteral("Продажа S-000042"));
        QTest::mouseClick(h->screen()->findChild<QWidget*>(QStringLiteral("backButton")), Qt::LeftButton);
        // Compares pointers: back must show the very same screen object, not a new one with the
        // same content.
        QTRY_COMPARE(h->screen(), static_cast<QWidget*>(screen));
        QCOMPARE(t->verticalScrollBar()->value(), scrolled);
        // One request in the whole test, so going back did not load the list again.
        QCOMPARE(h->server.requestsTo("/api/cashier/sales/").size(), size_t(1));
    }

    // The list by keyboard alone: it has the focus once rows show, the arrows move along it,
    // Ctrl+C copies, Ctrl+P reprints and Enter opens the row.
    // A sum too wide for its column at the least window keeps every digit (its type steps
    // down); a client's name may end in "…".
    void largeSums_keepEveryDigit() {
        // A single sale is row i = 0, with both sums 100.00, which the replacements below turn
        // into eight-digit ones. Should `manySales` change its format they would replace nothing,
        // and the check of the cell's text would fail.
        QByteArray list = manySales(1);
        list.replace("\"total_amount\":\"100.00\"", "\"total_amount\":\"14999850.00\"")
            .replace("\"paid_amount\":\"100.00\"", "\"paid_amount\":\"14999850.00\"");
        SalesHistoryScreen* screen = openHistory(list);
        QVERIFY(screen);
        h->window->resize(1024, 600);
        QTRY_COMPARE(h->window->width(), 1024);
        QTableView* t = screen->table();
        QTRY_COMPARE(t->model()->rowCount(), 1);
        for (int column : {int(SalesTableModel::TotalColumn), int(SalesTableModel::PaidColumn)}) {
            const QModelIndex cell = t->model()->index(0, column);
            // The model gives the full text; whether the cell shows all of it is checked
            // separately by painting it.
            QCOMPARE(cell.data().toString(), QStringLiteral("14999850.00 с"));
            QStyleOptionViewItem option;
            option.rect = t->visualRect(cell);
            option.font = t->font();
            TextRecorder device;
            QPainter p(&device);
            // The cell is painted onto the recorder with its real rectangle, so the delegate has
            // to fit the text to the true column width.
            t->itemDelegate()->paint(&p, option, cell);
            p.end();
            // The sum must arrive whole as one text item; an elided one would differ. On failure
            // the message lists what was drawn.
            QVERIFY2(device.texts.contains(QStringLiteral("14999850.00 с")),
                     qPrintable(device.texts.join('|')));
        }
    }

    void keyboard_rowsCopyReprintOpen() {
        SalesHistoryScreen* screen = openHistory(manySales(5));
        QVERIFY(screen);
        QTableView* t = screen->table();
        // Focus comes to the table by itself; the test sets none before the first key.
        QTRY_VERIFY(t->hasFocus());
        QTest::keyClick(t, Qt::Key_Down);
        // One press of Down leads to row 1, so the first row was already current when the list
        // took the focus.
        QCOMPARE(t->currentIndex().row(), 1);
        // Tab leaves the list for the back arrow rather than walk a row's cells unseen.
        QCOMPARE(tabCycle(t), QStringList{"backButton"});
        // `tabCycle` moves the focus about, so it is put back before the next keys.
        t->setFocus();
        QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
        // Row 1 of five is id 5 - 1 = 4.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("S-000004"));
        h->server.answerJson("GET", "/api/cashier/sales/4/receipt/",
                             R"({"receipt":{"sale_number":"S-000004","items":[],"total_amount":"101.00"}})");
        QTest::keyClick(t, Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(h->topDialog());
        h->topDialog()->close();
        // Closing the dialog must give the focus back to the table, or the keys that follow would
        // go elsewhere.
        QTRY_VERIFY(t->hasFocus());
        // Home and End go to the first and last sale, staying in their column.
        QTest::keyClick(t, Qt::Key_End);
        QCOMPARE(t->currentIndex().row(), 4);
        QTest::keyClick(t, Qt::Key_Home);
        QCOMPARE(t->currentIndex().row(), 0);
        // Back to row 1, so that Enter opens sale 4, whose details are registered next.
        QTest::keyClick(t, Qt::Key_Down);
        h->server.answerJson("GET", "/api/cashier/sales/4/", kDetail);
        QTest::keyClick(t, Qt::Key_Return);
        QTRY_VERIFY(h->screenAs<SaleDetailsScreen>());
        QTRY_VERIFY(!h->screenAs<SaleDetailsScreen>()->state()->loading());
        // Escape goes back as the arrow does, to the same row with the keys on it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(h->screenAs<SalesHistoryScreen>(), screen);
        QTRY_VERIFY(t->hasFocus());
        // The current row survives the visit to the details, along with the focus.
        QCOMPARE(t->currentIndex().row(), 1);
    }

    void receiptFailure_showsItsNotice() {
        SalesHistoryScreen* screen = openHistory(manySales(3));
        QVERIFY(screen);
        // Row 0 of three is sale 3. The plain-text body "boom" is expected at the end of the
        // notice exactly as sent.
        h->server.answer("GET", "/api/cashier/sales/3/receipt/", Answer{500, "text/plain", "boom"});
        QTest::mouseClick(screen->table()->viewport(), Qt::LeftButton, {},
                          cellPoint(screen->table(), 0, SalesTableModel::PrintColumn));
        QTRY_COMPARE(h->notices.value(0),
                     QStringLiteral("Ошибка загрузки чека: Exception: Failed to load receipt: boom"));
        // Checked after the notice has come, when a receipt dialog would have had its chance to
        // open.
        QVERIFY(!h->topDialog());
    }

    void emptyHistory_saysSo() {
        QVERIFY(openHistory(R"({"sales":[]})"));
        QTRY_VERIFY(h->find<QLabel>("salesEmpty")->isVisible());
        // Where a screen reader finds it, not only on screen.
        QVERIFY(accessibleNamed(QAccessible::queryAccessibleInterface(h->window.get()),
                                QStringLiteral("Нет данных о продажах")));
        h->shot(QStringLiteral("31-sales-empty"));
    }

    // The symbols painted into a row are named for screen readers, and pressed by them as a
    // click on the symbol would: no details page. The other cells press as a click on the row.
    void rowSymbols_areNamedAndPressable() {
        SalesHistoryScreen* screen = openHistory(manySales(2));
        QVERIFY(screen);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen->table());
        // The table interface belongs to `list`, as the cells belong to it; none of them is
        // deleted here.
        QAccessibleTableInterface* table = list->tableInterface();
        QVERIFY(table);
        QTRY_VERIFY(table->rowCount() == 2);
        QAccessibleInterface* print = table->cellAt(0, SalesTableModel::PrintColumn);
        // The expected names are built from the number the model shows, so they follow the data.
        const QString number =
            screen->table()->model()->index(0, SalesTableModel::CheckColumn).data().toString();
        QCOMPARE(print->text(QAccessible::Name), QStringLiteral("Печать чека ") + number);
        QAccessibleInterface* check = table->cellAt(0, SalesTableModel::CheckColumn);
        QVERIFY(check->text(QAccessible::Description)
                    .startsWith(QStringLiteral("Копировать номер чека ") + number));
        // The same cells along every route a screen reader takes, each under the list.
        QCOMPARE(list->child(list->indexOfChild(print)), print);
        QCOMPARE(print->parent(), list);
        QCOMPARE(table->cellAt(1, SalesTableModel::ClientColumn)->parent(), list);

        // Emptied so that the number found afterwards can only come from the press.
        QGuiApplication::clipboard()->clear();
        QVERIFY(check->actionInterface());
        check->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(QGuiApplication::clipboard()->text(), number);
        // The path needs the sale's id, which is a role of the row and differs from the number on
        // show: "2" against "S-000002".
        const QString id = screen->table()->model()->index(0, 0).data(SalesTableModel::SaleIdRole).toString();
        const QByteArray receipt = "/api/cashier/sales/" + id.toUtf8() + "/receipt/";
        h->server.answerJson("GET", receipt,
                             R"({"receipt":{"sale_number":"S-1","items":[],"total_amount":"1.00"}})");
        // The action's description repeats the symbol's name with the number, so a screen reader
        // says what a press will do and to which sale.
        QCOMPARE(
            print->actionInterface()->localizedActionDescription(QAccessibleActionInterface::pressAction()),
            QStringLiteral("Печать чека ") + number);
        print->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(h->window->overlays()->openDialogs().size(), 1);
        QCOMPARE(h->server.requestsTo(receipt).size(), size_t(1));
        // The press must have printed only; opening the details as well would have replaced this
        // screen.
        QVERIFY(h->screenAs<SalesHistoryScreen>());

        // Any other cell presses as a click on its row: the sale's details.
        h->window->overlays()->top()->close();
        // The dialog has to be gone before the next press, so that the change of page is tested
        // with nothing above it.
        QTRY_VERIFY(h->window->overlays()->openDialogs().isEmpty());
        QAccessibleActionInterface* client =
            table->cellAt(0, SalesTableModel::ClientColumn)->actionInterface();
        QCOMPARE(client->localizedActionDescription(QAccessibleActionInterface::pressAction()),
                 QStringLiteral("Подробности продажи ") + number);
        client->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(h->screenAs<SaleDetailsScreen>());
    }

    // Pushes the details screen directly instead of opening it from a row, first with a good
    // answer and then with a failing one.
    void details_showEverything_orSayTheyFailed() {
        h->signIn();
        h->server.answerJson("GET", "/api/cashier/stats/", "{}");
        h->start();
        QTRY_VERIFY(h->screenAs<DashboardScreen>());
        // Built by hand from the Harness's own parts, so the pushed screens share the running
        // window's navigation, notices and dialogs.
        AppContext ctx{settingsFor(h->server), h->store, h->nav(), h->window->notices(),
                       h->window->overlays()};
        h->server.answerJson("GET", "/api/cashier/sales/42/", kDetail);
        h->nav()->push(new SaleDetailsScreen(ctx, QStringLiteral("42")));
        // The screen is used right after the push, so `push()` must make it current before it
        // returns.
        QTRY_VERIFY(!h->screenAs<SaleDetailsScreen>()->state()->loading());
        // The text comes from `payment_status`, which is DEBT, and not from `status`, which is
        // PAID.
        QCOMPARE(h->find<QLabel>("detailsBadge")->text(), QStringLiteral("DEBT"));
        QCOMPARE(h->find<QLabel>("detailsBadge")->palette().color(QPalette::WindowText), theme::green());
        // 2024-05-01T10:15:00Z is shown with its clock time as sent, 10:15.
        QCOMPARE(h->find<QLabel>("detailsCreated")->text(), QStringLiteral("Оформлено 01.05.2024 10:15"));
        // The amount came as the bare number 300 and is shown so, with no decimals added.
        QCOMPARE(h->find<QLabel>("detailsRemaining")->text(), QStringLiteral("300 с"));
        QCOMPARE(h->find<QLabel>("detailsPhone")->text(), QStringLiteral("—")); // null, as a person reads it
        // The item whose variant is null gets no variant label at all, while a discount of zero,
        // checked next, is still shown.
        QCOMPARE(h->screen()->findChildren<QLabel*>(QStringLiteral("detailsItemVariant")).size(), 1);
        QCOMPARE(h->screen()->findChildren<QLabel*>(QStringLiteral("detailsItemDiscount")).value(0)->text(),
                 QStringLiteral("0%"));
        h->shot(QStringLiteral("32-sale-details"));
        // The screen holds the keys without being a stop of its own; a sale taller than the
        // window scrolls by them from the back arrow.
        QCOMPARE(tabCycle(h->screen()), QStringList{"backButton"});
        const QSize was = h->window->size();
        // Made low enough that the content cannot fit, since otherwise the scroll bar has no range
        // and the keys would have nothing to show.
        h->window->resize(900, 300);
        QScrollBar* bar = h->screen()->findChild<QScrollArea*>()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // `tabCycle` has left the focus in this screen, and the key must scroll the page from
        // there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QVERIFY(bar->value() > 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        // The size is restored so that the failed page below is shown and captured at the usual
        // size.
        h->window->resize(was);

        h->server.answer("GET", "/api/cashier/sales/7/",
                         Answer{404, "application/json", R"({"detail":"нет"})"});
        // The new screen goes on top of the first one, and `screenAs` and `screen()` now mean this
        // one, so the failure label is looked for only here.
        h->nav()->push(new SaleDetailsScreen(ctx, QStringLiteral("7")));
        QTRY_VERIFY(!h->screenAs<SaleDetailsScreen>()->state()->loading());
        QTRY_VERIFY(h->screen()->findChild<QLabel*>(QStringLiteral("detailsFailed"))->isVisible());
        // Index 0 is the first notice of the whole test, so this also shows that the successful
        // load before it raised none.
        QTRY_VERIFY(h->notices.value(0).startsWith(
            QStringLiteral("Ошибка: Exception: Failed to load sale detail: ")));
        h->shot(QStringLiteral("33-sale-details-failed"));
    }
};

// Supplies `main()` with a QApplication; the .moc include must follow the class it was generated
// from.
QTEST_MAIN(TestSalesHistory)
#include "tst_sales_history.moc"
