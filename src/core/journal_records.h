#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>

namespace orvel {

// What the till's list shows of a sale or return kept in its journal, read from the body it
// sends and the server's answer. Whatever an older build wrote, or a damaged record holds,
// reads as nothing rather than failing.
struct EntrySummary {
    double amount = 0; // the sale's lines (price × quantity − discount), or a return's refund
    Json receipt;      // the server's receipt once booked; null before
    QString saleNumber;
};

EntrySummary summariseEntry(bool isReturn, const QByteArray& body, const QByteArray& answer);

} // namespace orvel
