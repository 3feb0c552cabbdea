#include "core/centring.h"

#include <algorithm>

namespace orvel {

QRectF centringArea(const DisplayInfo& primary, const QList<DisplayInfo>& displays, const QPointF& pointer) {
    const DisplayInfo* chosen = &primary;
    for (const auto& d : displays) {
        const QRectF rect(d.visiblePosition.value_or(QPointF(0, 0)), d.size);
        // Half-open, so a pointer on the shared edge of two displays belongs to one.
        if (pointer.x() >= rect.left() && pointer.x() < rect.right() && pointer.y() >= rect.top() &&
            pointer.y() < rect.bottom()) {
            chosen = &d;
            break;
        }
    }
    return {chosen->visiblePosition.value_or(QPointF(0, 0)), chosen->visibleSize.value_or(chosen->size)};
}

namespace {

struct Span {
    double size;
    double start;
};

// One direction at a time: a window that fits across keeps its width when only its height
// does not.
Span fitSpan(double wanted, double minimum, double frameBefore, double frameAfter, double areaStart,
             double areaLength) {
    const double centred = areaStart + (areaLength - wanted) / 2;
    if (centred >= areaStart && centred + frameBefore + wanted + frameAfter <= areaStart + areaLength) {
        return {wanted, centred};
    }
    const double frame = frameBefore + frameAfter;
    const double size = std::max(minimum, std::min(wanted, areaLength - frame));
    return {size, areaStart + (areaLength - size - frame) / 2};
}

} // namespace

Placement fitInArea(const QSizeF& wanted, const QSizeF& minimum, const QMarginsF& frame, const QRectF& area) {
    const Span across =
        fitSpan(wanted.width(), minimum.width(), frame.left(), frame.right(), area.left(), area.width());
    const Span down =
        fitSpan(wanted.height(), minimum.height(), frame.top(), frame.bottom(), area.top(), area.height());
    // Wider than the area, the frame overhangs both sides alike; taller, only the bottom.
    return {QSizeF(across.size, down.size), QPointF(across.start, std::max(down.start, area.top()))};
}

} // namespace orvel
