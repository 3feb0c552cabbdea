#pragma once

#include "app/main_window.h"
#include "app/my_app.h"
#include "fixtures.h"
#include "screens/receipt/receipt_view.h"
#include "ui/navigator.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <type_traits>

namespace orvel::testing {

// A part of the receipt shown in `dialog`, by its name in the document; absent: nullopt.
inline std::optional<QString> receiptPart(const QWidget* dialog, const QString& id) {
    const auto* view = dialog ? dialog->findChild<ReceiptView*>() : nullptr;
    if (!view) {
        return std::nullopt;
    }
    for (const ReceiptCell& c : view->cells()) {
        if (c.id == id) {
            return c.text;
        }
    }
    return std::nullopt;
}
inline QString receiptText(const QWidget* dialog, const QString& id) {
    return receiptPart(dialog, id).value_or(QStringLiteral("<no %1>").arg(id));
}

// Types any text, Cyrillic included, as key presses (QTest::keyClicks takes ASCII only).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Chooses a drop-down list's item as assistive technology does: with the press of the item
// in the box's list.
inline bool pressItem(QComboBox* box, int row) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box)->child(0);
    QAccessibleInterface* item =
        list && list->tableInterface() ? list->tableInterface()->cellAt(row, 0) : nullptr;
    if (!item || !item->actionInterface() ||
        !item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) {
        return false;
    }
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// The focus stops Tab goes through from `from` until it comes back to it or to the first stop
// (at most `max`), each as its object name, or its class where it has none.
inline QStringList tabCycle(QWidget* from, int max = 40) {
    from->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([from] { return from->hasFocus(); })) {
        return {QStringLiteral("no focus")};
    }
    QStringList stops;
    for (int i = 0; i < max && QApplication::focusWidget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        if (!f || f == from || (!stops.isEmpty() && f->objectName() == stops.first())) {
            break;
        }
        stops << (f->objectName().isEmpty() ? QString::fromLatin1(f->metaObject()->className())
                                            : f->objectName());
    }
    return stops;
}

inline bool laysOut(const QLayout* layout, const QWidget* w) {
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || laysOut(item->layout(), w)) {
            return true;
        }
    }
    return false;
}

// Shown widgets a layout short of room has made smaller than they can be drawn, each as its
// object name or class and sizes: such a widget is drawn cut or over its neighbour. Widgets their
// parent places by hand (a field's clear button) are the parent's business.
inline QStringList squeezed(const QWidget* root) {
    QStringList out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->parentWidget() || !laysOut(w->parentWidget()->layout(), w)) {
            continue;
        }
        // As layouts read it: a minimum set on the widget stands for its hint.
        const int least = w->minimumHeight() > 0 ? w->minimumHeight() : w->minimumSizeHint().height();
        const int leastWide = w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width();
        const bool low = w->sizePolicy().verticalPolicy() != QSizePolicy::Ignored && w->height() < least;
        const bool narrow =
            w->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored && w->width() < leastWide;
        if (w->isVisible() && (low || narrow)) {
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                              : w->objectName()) +
                       QStringLiteral(" %1x%2 < %3x%4")
                           .arg(w->width())
                           .arg(w->height())
                           .arg(leastWide)
                           .arg(least);
        }
    }
    return out;
}

// Lets every pending layout run, however slow the machine: a window that a layout would grow
// has grown when this returns.
inline void settleLayouts() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Types as the platform delivers keys: to the focused widget, or to the window when none is.
inline void typeIntoWindow(QWidget* window, const QString& text) {
    for (const QChar c : text) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &release);
    }
}

// The real window and app against the test server, with a throwaway session store.
struct Harness {
    TestServer server;
    QTemporaryDir dir;
    std::shared_ptr<SessionStore> store = makeTempStore(dir);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    std::unique_ptr<MyApp> app;
    QStringList notices;
    std::optional<ApiSettings> settingsOverride;

    Harness() {
        theme::apply(*qApp);
        window->resize(1280, 720);
        QObject::connect(window->notices(), &NoticeHost::shown, window.get(),
                         [this](const QString& t) { notices.append(t); });
    }

    void start() {
        app = std::make_unique<MyApp>(window.get(), settingsOverride.value_or(settingsFor(server)), store);
        app->start();
        window->show();
    }

    void signIn() { QVERIFY(runVoid(store->writeToken(QStringLiteral("test-token")))); }

    Navigator* nav() const { return window->navigator(); }
    QWidget* screen() const { return nav()->current(); }
    template <typename T> T* screenAs() const { return qobject_cast<T*>(screen()); }
    // The named widget; when there is none the case fails with its name and gets a stand-in,
    // so the lines after it do not crash the whole test binary.
    template <typename T = QWidget> T* find(const char* name) const {
        if (T* w = window->findChild<T*>(QString::fromLatin1(name))) {
            return w;
        }
        QTest::qFail(qPrintable(QStringLiteral("no widget named ") + QLatin1String(name)), __FILE__,
                     __LINE__);
        if constexpr (std::is_default_constructible_v<T>) {
            static T* const standIn = new T;
            return standIn;
        } else {
            return nullptr;
        }
    }
    OverlayDialog* topDialog() const { return window->overlays()->top(); }

    static bool isControl(const QWidget* w) {
        return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
               qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
               qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
    }

    // Every control a person can reach on screen, and what a screen reader calls it: the
    // ones it would call nothing.
    QStringList unnamedControls() const {
        QStringList out;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool control = isControl(w);
            // A table's header is spoken with its cells, not as a control of its own.
            if (!control || qobject_cast<QHeaderView*>(w) || !w->isVisible() || !w->isEnabled()) {
                continue;
            }
            // A combo box's own line edit and list are spoken as the box.
            if (qobject_cast<QComboBox*>(w->parentWidget()) ||
                (w->parentWidget() && qobject_cast<QComboBox*>(w->parentWidget()->parentWidget()))) {
                continue;
            }
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) {
                out << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                     QLatin1String(w->metaObject()->className()));
            }
        }
        return out;
    }

    // Tab stops shown on screen that are no control drawing a ring when focused (a scroll
    // area, a screen): Tab would seem to go nowhere on them.
    QStringList ringlessStops() const {
        QStringList out;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() || w->focusProxy()) {
                continue;
            }
            // A cart line and a dialog draw their own ring.
            if (!isControl(w) && !w->inherits("orvel::CartRow") && !w->inherits("orvel::OverlayDialog")) {
                out << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                     QLatin1String(w->metaObject()->className()));
            }
        }
        return out;
    }

    // Widgets a screen reader would take for a window of their own (a frame, to it).
    QStringList windowsInside() const {
        QStringList out;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            QAccessibleInterface* a = w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
            if (a && (a->role() == QAccessible::Window || a->role() == QAccessible::Border)) {
                out << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                     QLatin1String(w->metaObject()->className()));
            }
        }
        return out;
    }

    // Saves a picture of the window when ORVEL_SHOTS_DIR is set; whenever a test looks at a
    // screen this way, every control on it must have a name a screen reader can say, nothing
    // in it may pass for a window, and every Tab stop must be a control.
    void shot(const QString& name) const {
        if (const QStringList unnamed = unnamedControls(); !unnamed.isEmpty()) {
            QTest::qFail(qPrintable(name + QStringLiteral(": controls without an accessible name: ") +
                                    unnamed.join(QStringLiteral(", "))),
                         __FILE__, __LINE__);
        }
        if (const QStringList inner = windowsInside(); !inner.isEmpty()) {
            QTest::qFail(qPrintable(name + QStringLiteral(": spoken as windows inside the window: ") +
                                    inner.join(QStringLiteral(", "))),
                         __FILE__, __LINE__);
        }
        if (const QStringList ringless = ringlessStops(); !ringless.isEmpty()) {
            QTest::qFail(qPrintable(name + QStringLiteral(": Tab stops that are no control: ") +
                                    ringless.join(QStringLiteral(", "))),
                         __FILE__, __LINE__);
        }
        if (const QStringList cut = squeezed(window.get()); !cut.isEmpty()) {
            QTest::qFail(qPrintable(name + QStringLiteral(": drawn smaller than they fit: ") +
                                    cut.join(QStringLiteral(", "))),
                         __FILE__, __LINE__);
        }
        const QString dirPath = qEnvironmentVariable("ORVEL_SHOTS_DIR");
        if (dirPath.isEmpty()) {
            return;
        }
        QDir().mkpath(dirPath);
        QTest::qWait(50);
        window->grab().save(QDir(dirPath).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace orvel::testing
