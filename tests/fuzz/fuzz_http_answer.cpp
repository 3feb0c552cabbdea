// Any bytes a server may send back, split into pieces at any points, read as the transport
// reads an answer; the body must never hold more than came, nor anything once refused.
#include "core/http_answer_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks how the rest is cut: into pieces of 1 to 256 bytes.
    const qsizetype cut = qsizetype(data[0]) + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    qsizetype bodyBytes = 0;
    orvel::HttpAnswerReader reader([&](const char*, qsizetype n) {
        bodyBytes += n;
        return true;
    });
    for (qsizetype at = 0; at < bytes.size(); at += cut) {
        if (reader.feed(bytes.mid(at, cut)) != orvel::HttpAnswerReader::State::Reading) {
            break;
        }
    }
    const auto state = reader.closed();
    if (bodyBytes > bytes.size() ||
        (state == orvel::HttpAnswerReader::State::Done && reader.status() < 200)) {
        std::abort();
    }
    return 0;
}
