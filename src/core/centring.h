#pragma once

#include <QList>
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

// Top-left corner that centres a window of `windowSize` in the work area of the
// first display containing the pointer, or of the primary display.
QPointF centredTopLeft(const QSizeF& windowSize, const DisplayInfo& primary,
                       const QList<DisplayInfo>& displays, const QPointF& pointer);

} // namespace orvel
