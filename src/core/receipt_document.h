#pragma once

#include "core/json.h"

#include <QList>
#include <QString>

namespace orvel {

// A receipt as lines to draw, made from the server's record without formatting
// anything of it: the dialog draws it on screen, the printer on paper.
struct ReceiptLine {
    enum class Kind {
        Text,      // one text, centred or at the left
        Columns,   // name (with an optional grey line under it), quantity, amount: 3 : 1 : 2
        Edge,      // a caption at the left edge, a value at the right
        Divider,   // a rule of `thickness` in `room` of height
        NumberBox, // the receipt number in a monospaced box
    };
    enum class Style { Normal, Title, Heading, Total, Small };

    Kind kind = Kind::Text;
    Style style = Style::Normal;
    bool centred = false;
    bool bold = false;
    QString left;
    QString sub; // the grey line under a column row's name; empty for none
    QString middle;
    QString right;
    int thickness = 0;
    int room = 0;
    // Names the line's part for whoever draws it (an object name on screen).
    QString id;
    QString subId;
    QString middleId;
    QString rightId;
};

struct ReceiptDocument {
    QList<ReceiptLine> lines;
};

// The receipt of a sale: heading, number, date, client, items, totals, greeting, number box.
ReceiptDocument saleReceiptDocument(const Json& receipt);

// The receipt of a processed return: heading, "ЧЕК ВОЗВРАТА", sale number, date, client,
// the goods taken back with their SKUs, the refund.
ReceiptDocument returnReceiptDocument(const Json& receipt);

} // namespace orvel
