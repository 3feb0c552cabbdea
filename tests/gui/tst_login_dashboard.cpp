#include "gui_helpers.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/login/login_screen.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace orvel;
using namespace orvel::testing;

class TestLoginDashboard : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;

    static constexpr const char* kStats =
        R"({"total_sales":1500.50,"receipt_count":12,"cash_in_drawer":"900.00"})";

private slots:
    void init() { h = std::make_unique<Harness>(); }

    // Signed in, the stats scripted, the window started on the dashboard.
    bool openDashboard(Answer stats) {
        h->signIn();
        h->server.answer("GET", "/api/cashier/stats/", std::move(stats));
        h->start();
        return QTest::qWaitFor([this] { return h->screenAs<DashboardScreen>() != nullptr; });
    }
    bool openDashboard() { return openDashboard(Answer{200, "application/json", kStats}); }
    void cleanup() { h.reset(); }

    void storedToken_skipsToDashboardWithoutSignInRequest() {
        QVERIFY(openDashboard());
        QCOMPARE(h->nav()->depth(), 1);
        QVERIFY(h->server.requestsTo("/api/auth/login/").empty());
    }

    void signIn_replacesLoginWithDashboard() {
        h->server.answerJson("POST", "/api/auth/login/", R"({"token":"tok","company_name":"ОсОО Береке"})");
        h->server.answerJson("GET", "/api/cashier/stats/", kStats);
        h->start();
        QVERIFY(h->screenAs<LoginScreen>());
        // Made active, as the application makes its window: an active window with no focus
        // of its own would give it to the first field.
        h->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
        QVERIFY(!h->find<QLineEdit>("usernameField")->hasFocus());
        QVERIFY(!h->find<QLineEdit>("passwordField")->hasFocus());
        h->shot(QStringLiteral("01-sign-in"));
        // Typed at once, with no field focused, the user name still lands in its field.
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        typeIntoWindow(h->window.get(), QStringLiteral("kassir@shop.kg"));
        QCOMPARE(h->find<QLineEdit>("usernameField")->text(), QStringLiteral("kassir@shop.kg"));
        typeText(h->find<QLineEdit>("passwordField"), QStringLiteral("секрет"));
        QTest::mouseClick(h->find<QPushButton>("loginButton"), Qt::LeftButton);
        QTRY_VERIFY(h->screenAs<DashboardScreen>());
        QCOMPARE(h->nav()->depth(), 1);
        const auto req = h->server.requestsTo("/api/auth/login/").at(0);
        QCOMPARE(req.body, QStringLiteral(R"({"username":"kassir@shop.kg","password":"секрет"})").toUtf8());
        QTRY_COMPARE(h->find<QLabel>("statTotalSales")->text(), QStringLiteral("1500.5 сом"));
        QCOMPARE(h->find<QLabel>("statReceiptCount")->text(), QStringLiteral("12"));
        QCOMPARE(h->find<QLabel>("statCashInDrawer")->text(), QStringLiteral("900.00 сом"));
        QCOMPARE(h->find<QLabel>("titleText")->text(), QStringLiteral("Дашборд Кассира - ОсОО Береке"));
        QCOMPARE(h->server.requestsTo("/api/cashier/stats/").at(0).headers.value("authorization"),
                 QByteArray("Token tok"));
        h->shot(QStringLiteral("03-dashboard"));
    }

    // Tab goes through each screen in the order it is shown, and the logout confirmation
    // keeps Tab among its own buttons.
    void tab_walksEachScreenInShownOrder() {
        h->start();
        QVERIFY(h->screenAs<LoginScreen>());
        // The screen holds the focus when it opens, yet is no stop: it has no ring.
        QCOMPARE(tabCycle(h->find<QLineEdit>("usernameField")),
                 (QStringList{"passwordField", "loginButton"}));
        h.reset();
        h = std::make_unique<Harness>();
        QVERIFY(openDashboard());
        // Round to the top again, with no stop on the panel itself, which shows no ring.
        QCOMPARE(tabCycle(h->find<QPushButton>("navHome")),
                 (QStringList{"navPos", "navReturn", "navSales", "navJournal", "navLogout"}));
        QVERIFY(h->find<QPushButton>("navHome")->hasFocus());
        // The side panel fits its widest entry: focus moving down it never slides it sideways.
        auto* panel = h->find<QScrollArea>("sidePanel");
        QTRY_COMPARE(panel->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(panel->horizontalScrollBar()->value(), 0);
        for (const char* entry : {"navHome", "navJournal", "navLogout"}) {
            auto* b = h->find<QPushButton>(entry);
            const QRect r(b->mapTo(panel->viewport(), QPoint(0, 0)), b->size());
            QVERIFY2(panel->viewport()->rect().contains(r), entry);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(h->find<QPushButton>("navLogout")->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(h->topDialog());
        QTRY_VERIFY(h->find<QPushButton>("logoutConfirm")->isVisible());
        QStringList inDialog;
        for (int i = 0; i < 3 && QApplication::focusWidget(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            inDialog << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                     : QStringLiteral("none"));
        }
        QVERIFY2(QSet<QString>(inDialog.begin(), inDialog.end()) ==
                     (QSet<QString>{"logoutCancel", "logoutConfirm"}),
                 qPrintable(inDialog.join(u',')));
        // Enter presses the dialog's focused button.
        h->find<QPushButton>("logoutCancel")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!h->topDialog());
        QVERIFY(h->screenAs<DashboardScreen>());
    }

    void refusedSignIn_showsNoticeAndKeepsFields() {
        Answer slow{401, "application/json", R"({"detail":"bad"})", std::chrono::milliseconds(300)};
        h->server.answer("POST", "/api/auth/login/", slow);
        h->start();
        auto* button = h->find<BusyButton>("loginButton");
        QTest::keyClicks(h->find<QLineEdit>("passwordField"), QStringLiteral("wrong"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isBusy());
        QVERIFY(!button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton); // ignored while busy
        QTRY_COMPARE(h->notices, QStringList{QStringLiteral("Exception: Ошибка авторизации")});
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(h->server.requestsTo("/api/auth/login/").size(), 1u);
        QCOMPARE(h->find<QLineEdit>("passwordField")->text(), QStringLiteral("wrong"));
        QVERIFY(h->screenAs<LoginScreen>());
        h->shot(QStringLiteral("02-sign-in-refused"));
    }

    void enterInPassword_doesNotSignIn() {
        h->start();
        auto* pw = h->find<QLineEdit>("passwordField");
        pw->setFocus();
        QTest::keyClicks(pw, QStringLiteral("x"));
        QTest::keyClick(pw, Qt::Key_Return);
        QTest::qWait(200);
        QVERIFY(h->server.requests().empty());
    }

    void unreachableServer_noticeHasTransportText() {
        ApiSettings s = settingsFor(h->server);
        s.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:1/api")); // a closed port
        h->settingsOverride = s;
        h->start();
        QTest::mouseClick(h->find<QPushButton>("loginButton"), Qt::LeftButton);
        QTRY_COMPARE(h->notices.size(), 1);
        QVERIFY2(h->notices[0].contains(QLatin1String("refused"), Qt::CaseInsensitive),
                 qPrintable(h->notices[0]));
        QTRY_VERIFY(h->find<QPushButton>("loginButton")->isEnabled());
    }

    void statsFailure_showsZerosAndNoNotice_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << 500 << QByteArray("oops");
        QTest::newRow("not json") << 200 << QByteArray("<html>");
        QTest::newRow("missing keys") << 200 << QByteArray(R"({"receipt_count":null})");
    }
    void statsFailure_showsZerosAndNoNotice() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QVERIFY(openDashboard(Answer{status, "application/json", body}));
        QTRY_COMPARE(h->server.requestsTo("/api/cashier/stats/").size(), 1u);
        QTest::qWait(100);
        QCOMPARE(h->find<QLabel>("statTotalSales")->text(), QStringLiteral("0 сом"));
        QCOMPARE(h->find<QLabel>("statReceiptCount")->text(), QStringLiteral("0"));
        QCOMPARE(h->find<QLabel>("statCashInDrawer")->text(), QStringLiteral("0 сом"));
        QVERIFY(h->notices.isEmpty());
        QCOMPARE(h->find<QLabel>("titleText")->text(), QStringLiteral("Дашборд Кассира - Демо-компания"));
    }

    // At the narrowest window a large day's figures are set in smaller type and the captions
    // wrap: nothing on a card is cut.
    void largeFigures_fitTheNarrowestWindow() {
        QVERIFY(openDashboard(Answer{200, "application/json",
                                     R"({"total_sales":"1234567.89","receipt_count":12345,)"
                                     R"("cash_in_drawer":"987654.32"})"}));
        QTRY_COMPARE(h->find<QLabel>("statTotalSales")->text(), QStringLiteral("1234567.89 сом"));
        // The figures do not hold the window wider than its least width.
        h->window->resize(1024, 600);
        QTRY_COMPARE(h->window->width(), 1024);
        // Each text within its card: a card cuts off what reaches past its edge.
        const auto fits = [](const QLabel* l) {
            const int wide = l->wordWrap() ? l->width() : l->fontMetrics().horizontalAdvance(l->text());
            const int high = l->wordWrap() ? l->heightForWidth(l->width()) : l->fontMetrics().height();
            return l->x() + wide <= l->parentWidget()->width() && l->height() >= high;
        };
        for (const char* name : {"statTotalSales", "statReceiptCount", "statCashInDrawer"}) {
            for (const QLabel* l : h->find<QLabel>(name)->parentWidget()->findChildren<QLabel*>()) {
                qWarning() << "DBG" << l->text() << l->geometry() << l->parentWidget()->size()
                           << l->fontMetrics().horizontalAdvance(l->text()) << h->window->size();
                QTRY_VERIFY2(fits(l), qPrintable(l->text()));
            }
        }
        // One size for the three, smaller here; the full size where there is room.
        const auto sizes = [this] {
            QList<int> out;
            for (const char* name : {"statTotalSales", "statReceiptCount", "statCashInDrawer"}) {
                out << h->find<QLabel>(name)->font().pointSize();
            }
            return out;
        };
        QVERIFY(sizes().at(0) < 32);
        QCOMPARE(sizes(), QList<int>(3, sizes().at(0)));
        h->window->resize(1920, 1000);
        QTRY_COMPARE(sizes(), QList<int>(3, 32));
    }

    void closingDashboardWhileStatsRun_isHarmless() {
        QVERIFY(openDashboard(Answer{200, "application/json", kStats, std::chrono::milliseconds(400)}));
        QTRY_COMPARE(h->server.requestsTo("/api/cashier/stats/").size(), 1u);
        QVERIFY(runVoid(h->store->removeToken()));
        h->nav()->pushReplacementNamed(QStringLiteral("/login"));
        QTest::qWait(700); // the answer arrives after the dashboard is gone
        QVERIFY(h->screenAs<LoginScreen>());
    }

    void sidePanel_pushesAndBackReturnsUnchanged() {
        QVERIFY(openDashboard());
        auto* dashboard = h->screen();
        QTest::mouseClick(h->find<QPushButton>("navHome"), Qt::LeftButton);
        QCOMPARE(h->nav()->depth(), 1);
        for (const char* entry : {"navPos", "navReturn", "navSales"}) {
            QTest::mouseClick(h->find<QPushButton>(entry), Qt::LeftButton);
            QCOMPARE(h->nav()->depth(), 2);
            QTest::mouseClick(h->screen()->findChild<QWidget*>(QStringLiteral("backButton")), Qt::LeftButton);
            QCOMPARE(h->screen(), dashboard);
            // Back where the cashier left: Tab goes on from the entry, not from the top.
            QVERIFY(h->find<QPushButton>(entry)->hasFocus());
        }
        // By keyboard alone, too: Space or Enter on the entry, Alt+Left back.
        auto* sales = h->find<QPushButton>("navSales");
        sales->setFocus();
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(sales, key);
            QCOMPARE(h->nav()->depth(), 2);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
            QTRY_COMPARE(h->screen(), dashboard); // a shortcut clicks its button a moment later
            QVERIFY(sales->hasFocus());
        }
        QTest::qWait(300);
        QCOMPARE(h->server.requestsTo("/api/cashier/stats/").size(), 1u);
    }

    void logout_confirmRemovesTokenKeepsCompany() {
        h->store->setCompanyName(QStringLiteral("ОсОО Береке"));
        QVERIFY(openDashboard());
        QTRY_COMPARE(h->find<QLabel>("statReceiptCount")->text(), QStringLiteral("12"));

        QTest::mouseClick(h->find<QPushButton>("navLogout"), Qt::LeftButton);
        QVERIFY(h->topDialog());
        h->shot(QStringLiteral("04-logout-dialog"));
        QTest::mouseClick(h->find<QPushButton>("logoutCancel"), Qt::LeftButton);
        QTRY_VERIFY(!h->topDialog());
        QVERIFY(h->screenAs<DashboardScreen>());

        QTest::mouseClick(h->find<QPushButton>("navLogout"), Qt::LeftButton);
        QTest::mouseClick(h->topDialog(), Qt::LeftButton, {}, QPoint(5, 5)); // the scrim
        QTRY_VERIFY(!h->topDialog());
        QVERIFY(h->screenAs<DashboardScreen>());

        QTest::mouseClick(h->find<QPushButton>("navLogout"), Qt::LeftButton);
        // The dialog's own button: the closed dialogs may still wait to be deleted.
        QTest::mouseClick(h->topDialog()->findChild<QPushButton*>("logoutConfirm"), Qt::LeftButton);
        QTRY_VERIFY(h->screenAs<LoginScreen>());
        QVERIFY(!h->topDialog());
        QCOMPARE(h->nav()->depth(), 1);
        // The next cashier types the user name straight away; it lands in its field.
        typeIntoWindow(h->window.get(), QStringLiteral("next"));
        QCOMPARE(h->find<QLineEdit>("usernameField")->text(), QStringLiteral("next"));
        QVERIFY(!runTask(h->store->readToken()).value->has_value());
        QCOMPARE(h->store->companyName().value_or(QString()), QStringLiteral("ОсОО Береке"));
    }

    void missingLogo_showsFallbackText() {
        QWidget parent;
        auto* logo = makeLogo(80, QStringLiteral("Orvel Кассир"), 32, &parent, QStringLiteral(":/nope.png"));
        QCOMPARE(logo->text(), QStringLiteral("Orvel Кассир"));
        QVERIFY(logo->font().bold());
        auto* real = makeLogo(80, QStringLiteral("Orvel Кассир"), 32, &parent);
        QVERIFY(real->text().isEmpty());
        QCOMPARE(real->pixmap().height(), 80);
    }
};

QTEST_MAIN(TestLoginDashboard)
#include "tst_login_dashboard.moc"
