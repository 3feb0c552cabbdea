#pragma once

#include "core/charset.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The first byte picks the encoding the answer is read with, the rest is the body.
inline orvel::BodyCharset charsetOf(const uint8_t* data, size_t size) {
    return size == 0 ? orvel::BodyCharset::Utf8 : orvel::BodyCharset(data[0] % 3);
}

inline QByteArray bodyOf(const uint8_t* data, size_t size) {
    return size == 0 ? QByteArray()
                     : QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
}
