/*
 * Paints line icons from vector strokes and hands them out from a cache. make() packs the look
 * into a number and, the first time it is asked for, has drawn() render it at two pixel densities.
 * drawn() prepares pen and scale, so draw() deals in grid coordinates alone. The cache has no lock
 * and holds pixmaps, so call make() on the GUI thread while the application object exists.
 */
#include "ui/icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orvel::icons {

namespace {

// Relies on the painter as drawn() sets it up. The pen is 2 units wide, so a stroke reaches 1 unit
// past its coordinates: History's x = 2 paints from 1, and anything below 1 or above 23 would be
// cut off. A Kind without a case here gives a blank icon.
void draw(QPainter& p, Kind kind) {
    // Drawn on a 24 x 24 grid.
    switch (kind) {
    case Kind::Back:
        p.drawLine(QPointF(19, 12), QPointF(5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case Kind::Dashboard:
        p.drawRoundedRect(QRectF(4, 4, 7, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 4, 7, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(4, 13, 7, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 13, 7, 7), 1.5, 1.5);
        break;
    case Kind::Pos:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        p.drawRect(QRectF(7, 6, 10, 4));
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                // The round pen makes each point a dot 2 units across, at x = 8, 12, 16 and y =
                // 14, 17.5.
                p.drawPoint(QPointF(8 + c * 4, 14 + r * 3.5));
            }
        }
        break;
    // The braces are needed: without them the later cases would jump past the initialisation of
    // the two paths, which C++ rejects.
    case Kind::Return: {
        QPainterPath path;
        path.moveTo(9, 5);
        path.lineTo(4, 10);
        path.lineTo(9, 15);
        p.drawPath(path);
        QPainterPath arc;
        arc.moveTo(4, 10);
        arc.lineTo(14, 10);
        // Control points at x = 22 pull the curve out to x = 20 at its middle, not to 22.
        arc.cubicTo(22, 10, 22, 20, 14, 20);
        arc.lineTo(10, 20);
        p.drawPath(arc);
        break;
    }
    case Kind::History:
        p.drawEllipse(QPointF(13, 12), 8, 8);
        p.drawPolyline(QPolygonF({QPointF(13, 7.5), QPointF(13, 12), QPointF(16, 14)}));
        p.drawPolyline(QPolygonF({QPointF(2, 10), QPointF(5, 13), QPointF(8, 10)}));
        break;
    case Kind::Exit:
        p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(5, 4), QPointF(5, 20), QPointF(13, 20)}));
        p.drawLine(QPointF(10, 12), QPointF(21, 12));
        p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
        break;
    case Kind::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // At 45 degrees the circle's edge is at about 14.24 (10 + 6 x 0.707), so a handle from
        // 14.5 joins it under the pen's width.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case Kind::Clear:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Kind::MinusCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Kind::PlusCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        break;
    case Kind::Bin:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case Kind::Printer:
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        // Nothing is filled, so the body's lower edge at y = 17 shows through this sheet.
        p.drawRect(QRectF(7, 14, 10, 7));
        break;
    case Kind::Copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        // An open line that stops short of the front sheet: with no fill, a whole rectangle would
        // show through it.
        p.drawPolyline(
            QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(15, 3), QPointF(15, 5)}));
        break;
    case Kind::Check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        break;
    case Kind::Outbox: // a tray with what waits to go out
        p.drawPolyline(QPolygonF({QPointF(3, 14), QPointF(3, 20), QPointF(21, 20), QPointF(21, 14)}));
        p.drawPolyline(QPolygonF({QPointF(3, 14), QPointF(8, 14), QPointF(9.5, 17), QPointF(14.5, 17),
                                  QPointF(16, 14), QPointF(21, 14)}));
        p.drawLine(QPointF(12, 12), QPointF(12, 3));
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(12, 3), QPointF(16, 7)}));
        break;
    }
}

QIcon drawn(Kind kind, const QColor& colour, int size) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        // For size 24 the pixmaps are 24 and 48 pixels wide, but the ratio makes both 24 units
        // wide to the painter, so one scale serves both.
        QPixmap pm(QSize(size, size) * dpr);
        pm.setDevicePixelRatio(dpr);
        // A new pixmap's content is undefined until it is filled.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen scales too: at size 36 the factor is 1.5 and lines come out 3 wide.
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p, kind);
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

// The cache key has the colour in bits 0 to 31, the size in 32 to 47 and the kind from 48. Check
// (13) in opaque black at 24 gives 0x000D0018FF000000.
QIcon make(Kind kind, const QColor& colour, int size) {
    // One icon per look, shared by every screen: Qt caches an icon's pixmaps by the icon's
    // own identity, so an icon drawn anew for each screen and cart row left a new set of
    // cached pixmaps behind every time (a till's memory grew with every sale).
    static QHash<quint64, QIcon>* made = [] {
        // Only emptied at exit, not destroyed, so no static destructor touches icons once the
        // application is gone.
        auto* m = new QHash<quint64, QIcon>;
        // Before the application's end: a pixmap must not outlive it.
        qAddPostRoutine([] { made->clear(); });
        return m;
    }();
    // Made for every cart row, so the key is a number, not a formatted text.
    const quint64 key = quint64(colour.rgba()) | quint64(quint16(size)) << 32 | quint64(quint8(kind)) << 48;
    auto it = made->constFind(key);
    if (it == made->cend()) {
        it = made->insert(key, drawn(kind, colour, size));
    }
    // A copied QIcon shares its data and cache key with the stored one, so Qt finds the pixmaps it
    // has cached.
    return *it;
}

} // namespace orvel::icons
