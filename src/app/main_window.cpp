#include "app/main_window.h"

#include "ui/navigator.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvel {

namespace {

// Qt speaks of a plain widget window as a filler and of any bare frame as a window frame, so
// a tool looking for our window would find a divider line first. The window is a window; a
// frame is a separator when it is a line, and otherwise a plain group of what it holds.
QAccessibleInterface* windowAccessible(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* w = static_cast<QWidget*>(object);
    if (className == QLatin1String("orvel::MainWindow")) {
        return new QAccessibleWidget(w, QAccessible::Window);
    }
    if (className == QLatin1String("QFrame")) {
        const auto* f = static_cast<QFrame*>(w);
        const bool line = f->frameShape() == QFrame::HLine || f->frameShape() == QFrame::VLine ||
                          (!f->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) &&
                           qMin(f->width(), f->height()) <= 2);
        return new QAccessibleWidget(w, line ? QAccessible::Separator : QAccessible::Client);
    }
    return nullptr;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setObjectName(QStringLiteral("mainWindow"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("screenStack"));
    l->addWidget(m_stack);
    m_navigator = new Navigator(m_stack, this);
    // Made before the dialog layer, so that a dialog covers it.
    m_waiting = new QPushButton(this);
    m_waiting->setObjectName(QStringLiteral("waitingBadge"));
    m_waiting->setCursor(Qt::PointingHandCursor);
    m_waiting->setFocusPolicy(Qt::NoFocus);
    m_waiting->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 14px;"
                                            " padding: 4px 14px; font-weight: bold; }"
                                            " QPushButton:hover { background: %2; }")
                                 .arg(theme::orange().name(), theme::orange().darker(115).name()));
    m_waiting->hide();
    connect(m_waiting, &QPushButton::clicked, this, &MainWindow::waitingOpened);
    m_overlays = new OverlayHost(this);
    m_notices = new NoticeHost(this);
    // Keys reach the focused widget, not this one; the filter sees them on their way.
    qApp->installEventFilter(this);
}

namespace {

// A push or tool button: one that Enter presses and that has no use for text.
bool isPressable(const QObject* o) {
    return qobject_cast<const QPushButton*>(o) || qobject_cast<const QToolButton*>(o);
}

} // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // With no control focused (a screen that opens without a focused field, a search that
        // gave its focus up) keys come to the window or the screen itself and would be lost:
        // text belongs in the screen's typing field, if it has one and no dialog covers it.
        QWidget* focus = QApplication::focusWidget();
        QWidget* screen = m_stack->currentWidget();
        // Nor has a button a use for text; left there, a scan too slow to be told from typing
        // would end with its Enter pressing the button (the desk's pay button, say). The key
        // is judged by the button it came to, which may have lost the focus while the scanner
        // catcher held the key back.
        const bool unfocused =
            (!focus || focus == this || focus == screen) && (watched == this || watched == screen);
        const bool onButton = isPressable(watched) && key->key() != Qt::Key_Space && screen &&
                              screen->isAncestorOf(qobject_cast<QWidget*>(watched));
        if ((unfocused || onButton) && typesText(key) && !m_overlays->top()) {
            if (QWidget* field = typingTargetIn(screen, onButton)) {
                field->setFocus(Qt::OtherFocusReason);
                QCoreApplication::sendEvent(field, event);
                return true;
            }
        }
        // Enter presses the focused button, as on the platform's own dialogs: Qt does so only
        // for buttons in a QDialog, and this window's screens and dialogs are not.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat() &&
            !(key->modifiers() & ~Qt::KeypadModifier) && isPressable(button) && button->hasFocus() &&
            button->isEnabled() && button->window() == this) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::setWaiting(int count) {
    m_waiting->setVisible(count > 0);
    m_waiting->setText(QStringLiteral("Не отправлено: %1").arg(count));
    m_waiting->setAccessibleName(QStringLiteral("Не отправлено продаж: %1").arg(count));
    m_waiting->setToolTip(QStringLiteral("Неотправленные продажи"));
    placeBadge();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBadge();
}

void MainWindow::placeBadge() {
    // Hidden, it has nothing to place; measuring its bold text would load a font before
    // the first frame for nothing.
    if (m_waiting->isHidden()) {
        return;
    }
    m_waiting->adjustSize();
    // In the title bar's empty right end, centred on its height.
    m_waiting->move(width() - m_waiting->width() - 16, (56 - m_waiting->height()) / 2);
    m_waiting->raise();
}

} // namespace orvel
