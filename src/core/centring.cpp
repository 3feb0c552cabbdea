/*
 * Picks the display whose area holds the pointer, the first match winning and the primary display
 * standing in when none does, and centres the window there.
 */
#include "core/centring.h"

namespace orvel {

QPointF centredTopLeft(const QSizeF& windowSize, const DisplayInfo& primary,
                       const QList<DisplayInfo>& displays, const QPointF& pointer) {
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
    const QSizeF area = chosen->visibleSize.value_or(chosen->size);
    const QPointF origin = chosen->visiblePosition.value_or(QPointF(0, 0));
    // An 800 x 600 window in a 1920 x 1040 area at (0, 40) lands at (560, 260).
    return {origin.x() + (area.width() - windowSize.width()) / 2,
            origin.y() + (area.height() - windowSize.height()) / 2};
}

} // namespace orvel
