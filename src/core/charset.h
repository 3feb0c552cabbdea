#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvel {

enum class BodyCharset { Utf8, Latin1, Ascii };

// Which encoding a response body is read with, from its Content-Type header
// (an empty header means none was sent).
BodyCharset charsetFor(const QByteArray& contentType);

// Decodes a body; no value when its bytes are invalid under the encoding.
std::optional<QString> decodeBody(const QByteArray& body, BodyCharset charset);

} // namespace orvel
