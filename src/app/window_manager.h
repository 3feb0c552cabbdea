#pragma once

#include "core/centring.h"

#include <QColor>
#include <QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace orvel {

// The window operations the start-up sequence needs, over Qt. Each completes
// once Qt has carried it out; sizes are logical pixels.
class WindowManager final {
public:
    QCoro::Task<> initialise(QWidget* window);
    QCoro::Task<> waitUntilReadyToShow();
    QCoro::Task<> setTitleBarStyleStandard();
    QCoro::Task<bool> isFullScreen();
    QCoro::Task<> leaveFullScreen();
    QCoro::Task<bool> isMaximised();
    QCoro::Task<> unmaximise();
    QCoro::Task<bool> isMinimised();
    QCoro::Task<> restore();
    QCoro::Task<QRect> bounds();
    // What the system draws around the window (title bar, borders), as far as it tells
    // before the window is shown: Windows does, an X11 window manager only after the show.
    QCoro::Task<QMargins> frameMargins();
    QCoro::Task<> setBounds(std::optional<QPoint> position, std::optional<QSize> size);
    QCoro::Task<> setMinimumSize(QSize size);
    QCoro::Task<> setBackgroundColour(QColor argb);
    QCoro::Task<> setSkipTaskbar(bool skip);
    QCoro::Task<> setTitle(QString title);
    QCoro::Task<> show();
    QCoro::Task<> focus();

    struct Displays {
        DisplayInfo primary;
        QList<DisplayInfo> all;
        QPointF pointer;
    };
    Displays displays() const;

private:
    QPointer<QWidget> m_window;
};

struct WindowOptions {
    QSize size{1280, 720};
    QSize minimumSize{1024, 600};
    QString title;
};

// The ready-to-show sequence: normal state, size, centred (fitted to the work area where it
// would not fit), minimum size, background, taskbar, title, then shown and focused.
QCoro::Task<> configureMainWindow(WindowManager& wm, WindowOptions options);

} // namespace orvel
