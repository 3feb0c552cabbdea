#pragma once

#include "core/receipt_document.h"

#include <QList>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;

namespace orvel {

// Where a receipt is laid out: the dialog on screen, a roll or a page.
enum class Paper { Screen, Roll58, Roll80, Page };

// Everything that differs between papers, in one place.
struct PaperRules {
    qreal widthMm;   // the paper, or for the screen its column at 96 dpi in millimetres
    qreal marginMm;  // on every side; a roll prints a few millimetres in from its edges
    qreal columnMm;  // the receipt's own column, centred on wider paper
    qreal scale;     // of every size in the table of sizes
    qreal roomScale; // of the room around rules: paper is dearer than screen
    bool softRules;  // rules in the theme's line colour rather than ink
};
PaperRules rulesFor(Paper paper);

// A text part of a painted receipt: what it says, its name in the document and where it is.
struct ReceiptCell {
    QString id;
    QString text;
    QRectF rect;
};

// Paints a receipt document in a column of `width` device pixels from `top`, at `paper`'s
// scale; returns the height it took. With no painter it only measures. `cells`, if given,
// receives every text part in order.
qreal paintReceipt(QPainter* painter, const QPaintDevice* device, const ReceiptDocument& document,
                   qreal width, qreal top, Paper paper, QList<ReceiptCell>* cells = nullptr);

} // namespace orvel
