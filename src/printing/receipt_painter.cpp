/*
 * Lays a receipt out line by line down one column, painting in the same pass if there is a
 * painter. Each line's font comes from the size table times the paper's scale; block wraps, draws
 * and records a text and returns its height, which moves y on. Measuring and painting run the same
 * arithmetic, so with the same device, width and paper they agree on the height, and a caller can
 * size the paper before filling it.
 */
#include "printing/receipt_painter.h"

#include "core/number_text.h"
#include "ui/theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace orvel {

namespace {

// The one table of sizes, in points at scale 1.
qreal points(ReceiptLine::Style style) {
    switch (style) {
    case ReceiptLine::Style::Title:
        return 13;
    case ReceiptLine::Style::Total:
        return 11.5;
    case ReceiptLine::Style::Small:
        return 7;
    case ReceiptLine::Style::Normal:
    case ReceiptLine::Style::Heading:
        break;
    }
    return 8.5;
}
constexpr qreal kNumberPoints = 9.5;

QFont fontFor(qreal pt, bool bold, qreal scale) {
    QFont f(theme::fontFamily());
    f.setPointSizeF(pt * scale);
    f.setBold(bold);
    return f;
}

struct Painter {
    QPainter* p;
    const QPaintDevice* device;
    QList<ReceiptCell>* cells;

    // Draws (when there is a painter) text wrapped into a rectangle; returns its height.
    qreal block(const QRectF& r, const QString& text, const QFont& font, int flags, const QColor& colour,
                const QString& id) const {
        // Metrics are taken for the target device, since the same point size covers more pixels at
        // a higher resolution.
        const QFontMetricsF fm(font, device);
        const QString drawn = withUnitsBound(text);
        const QRectF need =
            fm.boundingRect(QRectF(r.left(), r.top(), r.width(), 1e6), flags | Qt::TextWordWrap, drawn);
        // An empty text still takes one line's height, so an empty line does not collapse.
        const qreal h = std::max(need.height(), fm.height());
        const QRectF at(r.left(), r.top(), r.width(), h);
        if (p) {
            p->setFont(font);
            p->setPen(colour);
            p->drawText(at, flags | Qt::TextWordWrap, drawn);
        }
        // The cell keeps the text as the document has it, not the form bound for wrapping, with a
        // rectangle of the block's full width.
        if (cells && !text.isEmpty()) {
            cells->append({id, text, at});
        }
        return h;
    }
};

} // namespace

PaperRules rulesFor(Paper paper) {
    switch (paper) {
    case Paper::Screen:
        // 320 px at 96 dpi; the sizes a little larger than on paper, for reading at arm's length.
        return {84.7, 0, 84.7, 1.06, 1.0, true};
    case Paper::Roll58:
        return {58, 3, 52, 0.8, 0.5, false};
    case Paper::Roll80:
        return {80, 3, 74, 1.0, 0.5, false};
    case Paper::Page:
        // A page receipt keeps the width of an 80 mm roll, centred, as cashiers know it.
        return {210, 20, 74, 1.0, 0.5, false};
    }
    // Reached only by a value outside the enum, which is treated as an 80 mm roll.
    return rulesFor(Paper::Roll80);
}

qreal paintReceipt(QPainter* p, const QPaintDevice* device, const ReceiptDocument& document, qreal width,
                   qreal top, Paper paper, QList<ReceiptCell>* cells) {
    const PaperRules rules = rulesFor(paper);
    const qreal scale = rules.scale;
    // Lengths are given as pixels of a 96 dpi screen and drawn at the device's resolution.
    const qreal u = device->logicalDpiY() / 96.0 * scale;
    const Painter draw{p, device, cells};
    qreal y = top;
    // At 600 dpi and scale 1.0 one unit is 6.25 dots, so this gap is 18.75.
    const qreal gap = 3 * u;
    const QColor ink(Qt::black);
    const QColor grey(0x55, 0x55, 0x55);
    const QColor rule = rules.softRules ? theme::outline() : ink;
    for (const ReceiptLine& line : document.lines) {
        using K = ReceiptLine::Kind;
        const QFont font = fontFor(points(line.style), line.bold, scale);
        switch (line.kind) {
        case K::Text:
            y += draw.block(QRectF(0, y, width, 0), line.left, font,
                            line.centred ? Qt::AlignHCenter : Qt::AlignLeft, ink, line.id) +
                 gap;
            break;
        case K::Divider: {
            // The room includes the rule, centred in it: with u at 1 and a room scale of 0.5, room
            // 8 and thickness 1 give 4, with 1.5 above the rule and 1.5 below. No gap is added.
            const qreal room = line.room * rules.roomScale * u;
            if (p) {
                p->fillRect(QRectF(0, y + (room - line.thickness * u) / 2, width, line.thickness * u), rule);
            }
            y += room;
            break;
        }
        case K::Columns: {
            // Sixths of the width: three for the left text, one for the middle, two for the right.
            // The left and middle give up colGap to keep neighbours apart.
            const qreal unit = width / 6;
            const qreal colGap = 2 * u;
            qreal left =
                draw.block(QRectF(0, y, unit * 3 - colGap, 0), line.left, font, Qt::AlignLeft, ink, line.id);
            if (!line.sub.isEmpty()) {
                left += draw.block(QRectF(0, y + left, unit * 3 - colGap, 0), line.sub,
                                   fontFor(points(ReceiptLine::Style::Small), false, scale), Qt::AlignLeft,
                                   grey, line.subId);
            }
            const qreal mid = draw.block(QRectF(unit * 3, y, unit - colGap, 0), line.middle, font,
                                         Qt::AlignRight, ink, line.middleId);
            const qreal right = draw.block(QRectF(unit * 4, y, unit * 2, 0), line.right, font, Qt::AlignRight,
                                           ink, line.rightId);
            // The tallest of the three sets the row's height, so a cell that wraps pushes the next
            // line down.
            y += std::max({left, mid, right}) + gap;
            break;
        }
        case K::Edge: {
            // Each side may use 55% of the width, so the areas share the middle tenth: of 300, 0
            // to 165 and 135 to 300. The line's id goes to the right text; the left is recorded
            // without one.
            const qreal l =
                draw.block(QRectF(0, y, width * 0.55, 0), line.left, font, Qt::AlignLeft, ink, QString());
            const qreal r = draw.block(QRectF(width * 0.45, y, width * 0.55, 0), line.right, font,
                                       Qt::AlignRight, ink, line.id);
            y += std::max(l, r) + gap;
            break;
        }
        case K::NumberBox: {
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setFamily(QStringLiteral("Courier"));
            mono.setStyleHint(QFont::TypeWriter);
            mono.setBold(true);
            mono.setPointSizeF(kNumberPoints * scale);
            mono.setLetterSpacing(QFont::PercentageSpacing, 115);
            const QFontMetricsF fm(mono, device);
            // Measured with the letter spacing already set, so it counts in the width; a box never
            // grows wider than the column.
            const qreal w = std::min(width, fm.horizontalAdvance(line.left) + 16 * u);
            const qreal h = fm.height() + 8 * u;
            y += 4 * u;
            const QRectF box((width - w) / 2, y, w, h);
            if (p) {
                p->fillRect(box, QColor(0xEE, 0xEE, 0xEE));
                p->setFont(mono);
                p->setPen(ink);
                p->drawText(box, Qt::AlignCenter, line.left);
            }
            // Recorded even when the text is empty, unlike in block.
            if (cells) {
                cells->append({line.id, line.left, box});
            }
            y += h + gap;
            break;
        }
        }
    }
    return y - top;
}

} // namespace orvel
