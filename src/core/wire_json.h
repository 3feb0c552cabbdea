#pragma once

#include "core/json.h"

#include <QByteArray>

namespace orvel {

// Compact request body: keys in insertion order, no spaces, non-ASCII as is,
// floats in value-text form (12.0). Throws std::invalid_argument for NaN or
// infinity, which JSON cannot carry.
QByteArray writeWireJson(const Json& value);

} // namespace orvel
