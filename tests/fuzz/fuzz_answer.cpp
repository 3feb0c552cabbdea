// Any answer body: decoded and parsed as the client does, then every record reader the
// screens use is run on it and on its members, as a stats, metadata, search, receipt,
// sale detail or return answer would be.
#include "core/answer.h"
#include "core/answer_readers.h"
#include "core/failure.h"
#include "core/number_text.h"
#include "core/receipt_document.h"
#include "core/sales_list.h"
#include "fuzz_common.h"

namespace {

void readRecord(const orvel::Json& r) {
    using namespace orvel;
    // As the desk reads a search answer and the returns screen a found sale.
    try {
        (void)readSearchAnswer(r, QStringLiteral("4701000000019"));
    } catch (const Failure&) {
    }
    try {
        (void)readReturnSearch(r);
    } catch (const Failure&) {
    }
    // As the desk and the returns screen read the metadata record.
    for (const char* key : {"clients", "couriers", "warehouses", "accounts"}) {
        try {
            const Json list = metadataList(r, key);
            if (!list.empty()) {
                (void)defaultEntryId(list, key);
            }
        } catch (const Failure&) {
        }
    }
    (void)saleRowOf(r);
    (void)saleReceiptDocument(r);
    (void)returnReceiptDocument(r);
    if (r.is_object()) {
        for (const auto& [key, value] : r.items()) {
            (void)valueText(value);
            (void)jsonToDouble(value);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const orvel::Json answer = orvel::parseAnswer(bodyOf(data, size), charsetOf(data, size));
        readRecord(answer);
        for (const char* key : {"receipt", "sale", "products", "items", "sales", "accounts", "clients"}) {
            const orvel::Json& m = orvel::member(answer, key);
            readRecord(m);
            if (m.is_array()) {
                for (const auto& e : m) {
                    readRecord(e);
                }
            }
        }
    } catch (const orvel::Failure&) {
        // A refused answer is an answer too: the screens show its text.
    }
    return 0;
}
