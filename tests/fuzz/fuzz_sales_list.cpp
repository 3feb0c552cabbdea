// A sales list answer read record by record, in batches, as the history reads it.
#include "core/failure.h"
#include "core/sales_list.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        orvel::parseSalesList(
            bodyOf(data, size), charsetOf(data, size),
            [](QList<orvel::SaleRow>&& rows) {
                for (const orvel::SaleRow& r : rows) {
                    for (int f = 0; f < orvel::SaleRow::FieldCount; ++f) {
                        (void)r.text(orvel::SaleRow::Field(f));
                    }
                }
            },
            2, 3);
    } catch (const orvel::Failure&) {
    }
    return 0;
}
