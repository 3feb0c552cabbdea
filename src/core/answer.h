#pragma once

#include "core/charset.h"
#include "core/json.h"

#include <QByteArray>

namespace orvel {

// Deeper than any record the server sends (they go 4 deep).
inline constexpr int kAnswerDeepest = 64;

// A success body as the client takes it: decoded by its charset and parsed into a JSON
// object. Throws FormatFailure (bad bytes, bad JSON, nested too deep, a number out of range)
// or TypeFailure (anything but an object).
Json parseAnswer(const QByteArray& body, BodyCharset charset);

} // namespace orvel
