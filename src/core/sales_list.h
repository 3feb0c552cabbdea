#pragma once

#include "core/charset.h"
#include "core/json.h"
#include "core/status_colour.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace orvel {

// One sale of the history as shown: every text made once, when the row is made, and
// kept together in one UTF-8 buffer, so 100 000 rows take about what their answer took.
struct SaleRow {
    enum Field {
        Id, // value text of "id": the details page's and the receipt's key
        Number,
        Date,
        Client,
        Phone,     // empty for absent or null
        Badge,     // "payment_status" in upper case
        Total,     // with " с"
        Paid,      // with " с"
        Remainder, // "Остаток: … с", empty when nothing remains
        Owner,     // "?" for absent or null
        Initial,   // "?" for an empty name
        FieldCount
    };

    QString text(Field f) const {
        const quint32 from = f == 0 ? 0 : ends[f - 1];
        return QString::fromUtf8(utf8.constData() + from, qsizetype(ends[f] - from));
    }

    QByteArray utf8;
    std::array<quint32, FieldCount> ends{};
    StatusColour colour = StatusColour::Grey;
    bool fullyPaid = false;
};

// The row of one sale summary record; a value of an unexpected type is shown as its
// value text, never a failure.
SaleRow saleRowOf(const Json& record);

// Reads a sales list response from its bytes, record by record, without a tree of the
// whole answer: each batch of rows goes to `deliver` as soon as it is made (the first
// one small, so a screenful shows early). Throws FormatFailure or TypeFailure as the
// client does for a whole answer.
void parseSalesList(const QByteArray& body, BodyCharset charset,
                    const std::function<void(QList<SaleRow>&&)>& deliver, int firstBatch = 64,
                    int batch = 1024);

// The same while the body is still arriving: `next` gives its pieces in order, waiting for
// each, and false after the last; rows are delivered as soon as their bytes are in.
using BodyPieces = std::function<bool(QByteArray& piece)>;
void parseSalesList(const BodyPieces& next, BodyCharset charset,
                    const std::function<void(QList<SaleRow>&&)>& deliver, int firstBatch = 64,
                    int batch = 1024);

} // namespace orvel
