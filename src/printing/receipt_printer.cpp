#include "printing/receipt_printer.h"

#include "core/background.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>

namespace orvel {

namespace {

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

QFont fontFor(qreal pt, bool bold, qreal scale) {
    QFont f(QStringLiteral("Noto Sans"));
    f.setPointSizeF(pt * scale);
    f.setBold(bold);
    return f;
}

// Draws (when there is a painter) text wrapped into a rectangle; returns its height.
qreal block(QPainter* p, const QPaintDevice* device, const QRectF& r, const QString& text, const QFont& font,
            int flags, const QColor& colour) {
    const QFontMetricsF fm(font, device);
    const QRectF need =
        fm.boundingRect(QRectF(r.left(), r.top(), r.width(), 1e6), flags | Qt::TextWordWrap, text);
    const qreal h = std::max(need.height(), fm.height());
    if (p) {
        p->setFont(font);
        p->setPen(colour);
        p->drawText(QRectF(r.left(), r.top(), r.width(), h), flags | Qt::TextWordWrap, text);
    }
    return h;
}

} // namespace

qreal paintReceipt(QPainter* p, const QPaintDevice* device, const ReceiptDocument& document, qreal width,
                   qreal top, qreal scale) {
    // Lengths are given as pixels of a 96 dpi screen and drawn at the device's resolution.
    const qreal u = device->logicalDpiY() / 96.0 * scale;
    qreal y = top;
    const qreal gap = 3 * u;
    const QColor ink(Qt::black);
    const QColor grey(0x55, 0x55, 0x55);
    for (const ReceiptLine& line : document.lines) {
        using K = ReceiptLine::Kind;
        const QFont font = fontFor(points(line.style), line.bold, scale);
        switch (line.kind) {
        case K::Text:
            y += block(p, device, QRectF(0, y, width, 0), line.left, font,
                       line.centred ? Qt::AlignHCenter : Qt::AlignLeft, ink) +
                 gap;
            break;
        case K::Divider: {
            const qreal room = line.room * 0.5 * u;
            if (p) {
                p->fillRect(QRectF(0, y + (room - line.thickness * u) / 2, width, line.thickness * u), ink);
            }
            y += room;
            break;
        }
        case K::Columns: {
            const qreal unit = width / 6;
            const qreal colGap = 2 * u;
            qreal left =
                block(p, device, QRectF(0, y, unit * 3 - colGap, 0), line.left, font, Qt::AlignLeft, ink);
            if (!line.sub.isEmpty()) {
                left += block(p, device, QRectF(0, y + left, unit * 3 - colGap, 0), line.sub,
                              fontFor(points(ReceiptLine::Style::Small), false, scale), Qt::AlignLeft, grey);
            }
            const qreal mid = block(p, device, QRectF(unit * 3, y, unit - colGap, 0), line.middle, font,
                                    Qt::AlignRight, ink);
            const qreal right =
                block(p, device, QRectF(unit * 4, y, unit * 2, 0), line.right, font, Qt::AlignRight, ink);
            y += std::max({left, mid, right}) + gap;
            break;
        }
        case K::Edge: {
            const qreal l =
                block(p, device, QRectF(0, y, width * 0.55, 0), line.left, font, Qt::AlignLeft, ink);
            const qreal r = block(p, device, QRectF(width * 0.45, y, width * 0.55, 0), line.right, font,
                                  Qt::AlignRight, ink);
            y += std::max(l, r) + gap;
            break;
        }
        case K::NumberBox: {
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setFamily(QStringLiteral("Courier"));
            mono.setStyleHint(QFont::TypeWriter);
            mono.setBold(true);
            mono.setPointSizeF(9.5 * scale);
            mono.setLetterSpacing(QFont::PercentageSpacing, 115);
            const QFontMetricsF fm(mono, device);
            const qreal w = std::min(width, fm.horizontalAdvance(line.left) + 16 * u);
            const qreal h = fm.height() + 8 * u;
            y += 4 * u;
            if (p) {
                const QRectF box((width - w) / 2, y, w, h);
                p->fillRect(box, QColor(0xEE, 0xEE, 0xEE));
                p->setFont(mono);
                p->setPen(ink);
                p->drawText(box, Qt::AlignCenter, line.left);
            }
            y += h + gap;
            break;
        }
        }
    }
    return y - top;
}

QString printDocument(QPrinter& printer, const ReceiptDocument& document, Paper paper) {
    const qreal widthMm = paper == Paper::Roll58 ? 58 : paper == Paper::Roll80 ? 80 : 210;
    // A roll's printable width is a few millimetres narrower than the paper.
    const qreal marginMm = paper == Paper::Page ? 20 : 3;
    const qreal scale = paper == Paper::Roll58 ? 0.8 : 1.0;
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
    if (paper == Paper::Page) {
        printer.setPageSize(QPageSize(QPageSize::A4));
    } else {
        // Measured first at the printer's resolution, so the roll is cut right after the receipt.
        const qreal dotsPerMm = printer.resolution() / 25.4;
        const qreal columnDots = (widthMm - 2 * marginMm) * dotsPerMm;
        const qreal heightDots = paintReceipt(nullptr, &printer, document, columnDots, 0, scale);
        const qreal heightMm = heightDots / dotsPerMm + 2 * marginMm + 4;
        printer.setPageSize(QPageSize(QSizeF(widthMm, std::max(heightMm, 40.0)), QPageSize::Millimeter,
                                      QStringLiteral("Receipt"), QPageSize::ExactMatch));
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        return QStringLiteral("the printer did not take the job");
    }
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    // A page receipt keeps the width of an 80 mm roll, centred, as cashiers know it.
    qreal column = area.width();
    qreal left = 0;
    if (paper == Paper::Page) {
        column = std::min(column, 74.0 * printer.resolution() / 25.4);
        left = (area.width() - column) / 2;
    }
    painter.translate(left, 0);
    paintReceipt(&painter, &printer, document, column, 0, scale);
    if (!painter.end()) {
        return QStringLiteral("the job could not be finished");
    }
    return {};
}

bool hasDefaultPrinter() {
    return !QPrinterInfo::defaultPrinter().isNull();
}

void printReceipt(const ReceiptDocument& document, QObject* context,
                  std::function<void(const QString&)> done) {
    QPointer<QObject> guard = context;
    const auto reply = [guard, done](const QString& result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, result] {
                if (guard) {
                    done(result);
                }
            },
            Qt::QueuedConnection);
    };
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        reply(QStringLiteral("Принтер не найден"));
        return;
    }
    // A roll printer has no page wider than 80 mm.
    Paper paper = Paper::Page;
    const QPageSize size = info.defaultPageSize();
    if (size.isValid()) {
        const qreal w = size.size(QPageSize::Millimeter).width();
        paper = w <= 60 ? Paper::Roll58 : w <= 82 ? Paper::Roll80 : Paper::Page;
    }
    // Handing a job to the print system can take a while: not on the user-interface thread.
    runInBackground([info, paper, document, reply] {
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Чек"));
        const QString error = printDocument(printer, document, paper);
        reply(error.isEmpty() ? QString() : QStringLiteral("Ошибка печати: ") + error);
    });
}

} // namespace orvel
