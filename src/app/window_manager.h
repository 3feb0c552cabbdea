#pragma once

#include "core/centring.h"

#include <QColor>
#include <QCoroTask>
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

// The ready-to-show sequence: normal state, size, centred, minimum size,
// background, taskbar, title, then shown and focused.
QCoro::Task<> configureMainWindow(WindowManager& wm, WindowOptions options);

} // namespace orvel
