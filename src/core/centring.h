#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace orvel {

struct DisplayInfo {
    QSizeF size;                            // full size
    std::optional<QPointF> visiblePosition; // top-left of the work area, where reported
    std::optional<QSizeF> visibleSize;      // work-area size, where reported
};

// The work area of the first display containing the pointer, or of the primary display.
QRectF centringArea(const DisplayInfo& primary, const QList<DisplayInfo>& displays, const QPointF& pointer);

struct Placement {
    QSizeF size;     // the window's own area, without its frame
    QPointF topLeft; // of the frame
};

// Centres a window of `wanted` size in `area`. Where its `frame` would then stick out (a
// 1024 x 768 or 1366 x 768 till screen, a large display scale), the window is shrunk to fit,
// never below `minimum`, and centred with its frame; its title bar never goes above the area,
// so the window can always be moved.
Placement fitInArea(const QSizeF& wanted, const QSizeF& minimum, const QMarginsF& frame, const QRectF& area);

} // namespace orvel
