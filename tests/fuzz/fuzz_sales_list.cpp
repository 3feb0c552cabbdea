// A sales list answer read record by record, in batches, as the history reads it: whole,
// and in pieces of a size the input picks, as it arrives over the network.
#include "core/failure.h"
#include "core/sales_list.h"
#include "fuzz_common.h"

namespace {

void readRows(QList<orvel::SaleRow>&& rows) {
    for (const orvel::SaleRow& r : rows) {
        for (int f = 0; f < orvel::SaleRow::FieldCount; ++f) {
            (void)r.text(orvel::SaleRow::Field(f));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body = bodyOf(data, size);
    const orvel::BodyCharset charset = charsetOf(data, size);
    try {
        orvel::parseSalesList(body, charset, readRows, 2, 3);
    } catch (const orvel::Failure&) {
    }
    const qsizetype step = size > 0 ? 1 + data[size - 1] % 7 : 1;
    qsizetype at = 0;
    try {
        orvel::parseSalesList(
            [&](QByteArray& piece) {
                if (at >= body.size()) {
                    return false;
                }
                piece = body.mid(at, step);
                at += step;
                return true;
            },
            charset, readRows, 1, 2);
    } catch (const orvel::Failure&) {
    }
    return 0;
}
