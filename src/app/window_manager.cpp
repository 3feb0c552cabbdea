#include "app/window_manager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace orvel {

// Has to come before the other operations, which otherwise pass without effect or error. The
// pointer turns null by itself when the widget is destroyed.
QCoro::Task<> WindowManager::initialise(QWidget* window) {
    m_window = window;
    co_return;
}

QCoro::Task<> WindowManager::waitUntilReadyToShow() {
    // A QWidget takes every setting before its native window exists; creating that window
    // only at show gives it its final size and place at once, with no flash and no extra resize.
    co_return;
}

QCoro::Task<> WindowManager::setTitleBarStyleStandard() {
    // Without these hints the platform draws its standard title bar and buttons. Changing
    // flags recreates the native window, so only when there is something to undo.
    const Qt::WindowFlags custom = Qt::FramelessWindowHint | Qt::CustomizeWindowHint;
    if (m_window && (m_window->windowFlags() & custom)) {
        // setWindowFlags() also hides a visible window, so this belongs before show().
        m_window->setWindowFlags(m_window->windowFlags() & ~custom);
    }
    co_return;
}

QCoro::Task<bool> WindowManager::isFullScreen() {
    co_return m_window && m_window->isFullScreen();
}

QCoro::Task<> WindowManager::leaveFullScreen() {
    if (m_window) {
        // Only this one bit is cleared: a window both full-screen and maximised stays maximised,
        // and the sequence's next check deals with that.
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
    }
    co_return;
}

QCoro::Task<bool> WindowManager::isMaximised() {
    co_return m_window && m_window->isMaximized();
}

QCoro::Task<> WindowManager::unmaximise() {
    if (m_window) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
    }
    co_return;
}

QCoro::Task<bool> WindowManager::isMinimised() {
    co_return m_window && m_window->isMinimized();
}

QCoro::Task<> WindowManager::restore() {
    if (m_window) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    }
    co_return;
}

// The client area, without the platform's frame.
QCoro::Task<QRect> WindowManager::bounds() {
    co_return m_window ? m_window->geometry() : QRect();
}

QCoro::Task<QMargins> WindowManager::frameMargins() {
    if (!m_window) {
        co_return QMargins();
    }
    // The native window, made now rather than at the show, knows its frame; still hidden,
    // it shows nothing until it is placed.
    m_window->winId();
    const QWindow* native = m_window->windowHandle();
    co_return native ? native->frameMargins() : QMargins();
}

// An empty optional leaves that part alone. The sequence relies on it: it sets the size first,
// then a position worked out from that size.
QCoro::Task<> WindowManager::setBounds(std::optional<QPoint> position, std::optional<QSize> size) {
    if (m_window) {
        if (size) {
            m_window->resize(*size);
        }
        if (position) {
            m_window->move(*position);
        }
    }
    co_return;
}

QCoro::Task<> WindowManager::setMinimumSize(QSize size) {
    if (m_window) {
        m_window->setMinimumSize(size);
    }
    co_return;
}

QCoro::Task<> WindowManager::setBackgroundColour(QColor argb) {
    if (m_window) {
        // The screens paint the whole client area; this is what shows before the first frame.
        QPalette p = m_window->palette();
        p.setColor(QPalette::Window, argb);
        m_window->setPalette(p);
    }
    co_return;
}

QCoro::Task<> WindowManager::setSkipTaskbar(bool skip) {
    if (m_window) {
        // Tool shares bits with Window, so swap the window type as a whole.
        const Qt::WindowFlags hints = m_window->windowFlags() & ~Qt::WindowType_Mask;
        // Qt::Window is 0x1 and Qt::Tool is 0xb, so adding Window to a Tool window's flags would
        // change nothing; hence the old type is masked out first.
        const Qt::WindowFlags type = skip ? Qt::Tool : Qt::Window;
        // An unchanged type is left alone, as setting flags would hide a window already shown.
        if ((m_window->windowFlags() & Qt::WindowType_Mask) != type) {
            m_window->setWindowFlags(hints | type);
        }
    }
    co_return;
}

QCoro::Task<> WindowManager::setTitle(QString title) {
    if (m_window) {
        m_window->setWindowTitle(title);
    }
    co_return;
}

QCoro::Task<> WindowManager::show() {
    if (m_window) {
        // The minimised state is cleared before show(), so the window comes up open. raise() then
        // only puts it on top; asking for the keyboard is left to focus().
        if (m_window->isMinimized()) {
            m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        }
        m_window->show();
        m_window->raise();
    }
    co_return;
}

QCoro::Task<> WindowManager::focus() {
    if (m_window) {
        // An active window has to be a visible one, so this comes after show().
        m_window->activateWindow();
    }
    co_return;
}

// The visible part leaves out panels and taskbars. A 1920 by 1080 screen with a 40 pixel bar along
// its top gives size 1920 by 1080, visible position (0, 40) and visible size 1920 by 1040.
WindowManager::Displays WindowManager::displays() const {
    auto info = [](const QScreen* s) {
        DisplayInfo d;
        d.size = s->geometry().size();
        d.visiblePosition = QPointF(s->availableGeometry().topLeft());
        d.visibleSize = QSizeF(s->availableGeometry().size());
        return d;
    };
    Displays out;
    // Without a primary screen, out.primary keeps its defaults.
    if (const QScreen* p = QGuiApplication::primaryScreen()) {
        out.primary = info(p);
    }
    for (const QScreen* s : QGuiApplication::screens()) {
        out.all.append(info(s));
    }
    out.pointer = QCursor::pos();
    return out;
}

QCoro::Task<> configureMainWindow(WindowManager& wm, WindowOptions options) {
    co_await wm.waitUntilReadyToShow();
    co_await wm.setTitleBarStyleStandard();
    if (co_await wm.isFullScreen()) {
        co_await wm.leaveFullScreen();
    }
    if (co_await wm.isMaximised()) {
        co_await wm.unmaximise();
    }
    if (co_await wm.isMinimised()) {
        co_await wm.restore();
    }
    co_await wm.setBounds(std::nullopt, options.size);
    const QRect b = co_await wm.bounds();
    const QMargins frame = co_await wm.frameMargins();
    const auto d = wm.displays();
    const Placement place = fitInArea(QSizeF(b.size()), QSizeF(options.minimumSize), QMarginsF(frame),
                                      centringArea(d.primary, d.all, d.pointer));
    const QSize size = place.size.toSize();
    co_await wm.setBounds(place.topLeft.toPoint(), size == b.size() ? std::nullopt : std::optional(size));
    co_await wm.setMinimumSize(options.minimumSize);
    co_await wm.setBackgroundColour(QColor(0, 0, 0, 0));
    co_await wm.setSkipTaskbar(false);
    co_await wm.setTitle(options.title);
    co_await wm.show();
    co_await wm.focus();
}

} // namespace orvel
