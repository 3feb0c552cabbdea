#include "app/window_manager.h"
#include "gui_helpers.h"
#include "screens/login/login_screen.h"
#include "ui/pressable_cells.h"
#include "ui/widgets.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

using namespace orvel;
using namespace orvel::testing;

class TestAppShell : public QObject {
    Q_OBJECT
private slots:
    void startUpSequence_normalisesSizesAndTitles_data() {
        QTest::addColumn<int>("initialState");
        QTest::newRow("normal") << int(Qt::WindowNoState);
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    }
    void startUpSequence_normalisesSizesAndTitles() {
        QFETCH(int, initialState);
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
        QWidget window;
        window.setWindowState(Qt::WindowStates(initialState));
        WindowManager wm;
        QVERIFY(runVoid(wm.initialise(&window)));
        QVERIFY(runVoid(configureMainWindow(wm, {QSize(1280, 720), QSize(1024, 600), MyApp::kTitle})));
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen),
                 Qt::WindowStates());
        QCOMPARE(window.size(), QSize(1280, 720));
        QCOMPARE(window.minimumSize(), QSize(1024, 600));
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(window.windowTitle(), QStringLiteral("Orvel Кассир"));
        QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Window); // keeps its taskbar button
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()));
    }

    // A 1024 x 768 till screen is narrower than the window is wanted: the window takes the
    // least width and what height the screen has, frame and title bar on the screen.
    void startUpSequence_fitsASmallScreen() {
        QScreen* till = nullptr;
        for (QScreen* s : QGuiApplication::screens()) {
            if (s->availableGeometry().width() < 1280) {
                till = s;
            }
        }
        if (!till) {
            QSKIP("no display narrower than the window here");
        }
        const QRect area = till->availableGeometry();
        QCursor::setPos(area.center());
        QWidget window;
        WindowManager wm;
        QVERIFY(runVoid(wm.initialise(&window)));
        QVERIFY(runVoid(configureMainWindow(wm, {QSize(1280, 720), QSize(1024, 600), MyApp::kTitle})));
        QVERIFY(window.isVisible());
        const QMargins frame = window.windowHandle()->frameMargins();
        QCOMPARE(window.width(), 1024);
        QCOMPARE(window.height(), std::min(720, area.height() - frame.top() - frame.bottom()));
        QVERIFY(window.frameGeometry().top() >= area.top());
        QVERIFY(window.frameGeometry().bottom() <= area.bottom());
        // Its frame's borders overhang the sides alike.
        QCOMPARE(window.frameGeometry().left() - area.left(), area.right() - window.frameGeometry().right());
        QCOMPARE(window.minimumSize(), QSize(1024, 600));
    }

    void mainWindow_isSpokenAsTheWindow() {
        MainWindow window;
        window.setWindowTitle(MyApp::kTitle);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Window);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Orvel Кассир"));
    }

    // A drop-down list that told of itself before its presses came, as one made while a screen
    // reader listens does, still gets them; a press chooses as a click does.
    void comboItems_pressedByAssistiveTechnology() {
        QComboBox box;
        box.addItems({QStringLiteral("Оплачено"), QStringLiteral("В долг")});
        QSignalSpy chosen(&box, &QComboBox::activated);
        QVERIFY(QAccessible::queryAccessibleInterface(box.view()));
        addComboPresses(&box);
        QVERIFY(pressItem(&box, 1));
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toInt(), 1);
    }

    void notices_areQueuedEachForItsDuration() {
        QWidget window;
        window.resize(800, 600);
        QCOMPARE(NoticeHost(&window).durationMs(), 4000);
        NoticeHost notices(&window, 300);
        window.show();
        QElapsedTimer firstShown;
        firstShown.start();
        notices.show(QStringLiteral("Первое"));
        notices.show(QStringLiteral("Второе"));
        QCOMPARE(notices.current(), QStringLiteral("Первое"));
        QCOMPARE(notices.pending(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(notices.current(), QStringLiteral("Второе"), 2000);
        // The first stayed its whole time. Only a lower bound: a busy machine makes it longer,
        // and a coarse timer may end up to 5 % early.
        QVERIFY2(firstShown.elapsed() >= 285, qPrintable(QString::number(firstShown.elapsed())));
        QCOMPARE(notices.pending(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notices.current(), QString(), 2000);

        // A repeat of the last notice in line joins it instead of waiting its own turn.
        notices.show(QStringLiteral("Товар не найден"));
        notices.show(QStringLiteral("Товар не найден"));
        QCOMPARE(notices.pending(), 0);
        notices.show(QStringLiteral("Ошибка"));
        notices.show(QStringLiteral("Ошибка"));
        notices.show(QStringLiteral("Товар не найден"));
        QCOMPARE(notices.pending(), 2);

        // A notice taken back leaves the screen and the queue; the next one shows at once.
        notices.withdraw(QStringLiteral("Товар не найден"));
        QCOMPARE(notices.current(), QStringLiteral("Ошибка"));
        QCOMPARE(notices.pending(), 0);
        notices.withdraw(QStringLiteral("Ошибка"));
        QCOMPARE(notices.current(), QString());
    }

    void overlays_stackAndScrimClosesTheTopOne() {
        QWidget window;
        window.resize(800, 600);
        OverlayHost host(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPointer<OverlayDialog> first = host.open(QStringLiteral("Один"), true);
        QPointer<OverlayDialog> second = host.open(QStringLiteral("Два"), false);
        QCOMPARE(host.openDialogs().size(), 2);
        QCOMPARE(host.top(), second);
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(3, 3)); // not dismissable by the scrim
        QCOMPARE(host.openDialogs().size(), 2);
        second->close();
        QCOMPARE(host.top(), first);
        QVERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Escape);
        // Closed with no focus to give back, a dialog keeps none while it waits to be deleted:
        // keys typed then reach the window, not a hidden dialog.
        QVERIFY(first);
        const QWidget* f = QApplication::focusWidget();
        QVERIFY(!f || (f != first && !first->isAncestorOf(f)));
        QTRY_VERIFY(host.openDialogs().isEmpty());
    }

    // The shadow is painted by the card's parent, so it must move, go and come back with
    // the card and never stay behind where the card was.
    void cardShadow_followsTheCard() {
        QWidget parent;
        parent.resize(400, 300);
        parent.setAutoFillBackground(true);
        parent.setPalette(QPalette(Qt::white));
        QWidget* card = makeCard(&parent);
        card->setGeometry(50, 50, 100, 60);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // What is on the screen, not a fresh rendering: a stale shadow shows only there.
        const auto shaded = [&](int x, int y) {
            const QImage shot = parent.screen()->grabWindow(parent.winId()).toImage();
            return shot.pixelColor(x, y) != Qt::white;
        };
        QTRY_VERIFY(shaded(100, 113)); // just below the card
        QVERIFY(!shaded(100, 140));
        QVERIFY(!shaded(5, 5));

        card->move(200, 150);
        QTRY_VERIFY(shaded(250, 213));
        QVERIFY(!shaded(100, 113));
        card->hide();
        QTRY_VERIFY(!shaded(250, 213));
        card->show();
        QTRY_VERIFY(shaded(250, 213));
    }

    // Drawn from one small image at the scale it is painted at: every edge of the shadow is
    // there at 100 %, 125 % and 200 %.
    void cardShadow_atEveryScale_data() {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("125 %") << 1.25;
        QTest::newRow("200 %") << 2.0;
    }
    void cardShadow_atEveryScale() {
        QFETCH(qreal, scale);
        QWidget parent;
        parent.resize(400, 300);
        auto* card = new QWidget(&parent);
        card->setGeometry(100, 100, 200, 100);
        SoftShadow shadow(9, 0, 12, QColor(0, 0, 0, 200), card, SoftShadow::ParentPaintsItself);
        QImage img(QSize(400, 300) * scale, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::white);
        QPainter p(&img);
        shadow.paint(p);
        p.end();
        const auto shaded = [&](int x, int y) { return img.pixelColor(QPoint(x, y) * scale) != Qt::white; };
        QVERIFY(shaded(200, 98));  // above
        QVERIFY(shaded(200, 201)); // below
        QVERIFY(shaded(98, 150));  // left
        QVERIFY(shaded(301, 150)); // right
        QVERIFY(shaded(101, 99));  // round the corners
        QVERIFY(shaded(299, 200));
        QVERIFY(!shaded(200, 150)); // the card's own
        QVERIFY(!shaded(200, 230));
    }
};

QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
