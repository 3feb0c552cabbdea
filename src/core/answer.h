#pragma once

#include "core/charset.h"
#include "core/json.h"

#include <QByteArray>

namespace orvel {

// A success body as the client takes it: decoded by its charset and parsed into a JSON
// object. Throws FormatFailure (bad bytes, bad JSON, a number out of range) or TypeFailure
// (anything but an object).
Json parseAnswer(const QByteArray& body, BodyCharset charset);

} // namespace orvel
