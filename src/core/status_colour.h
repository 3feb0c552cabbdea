#pragma once

#include "core/json.h"

namespace orvel {

enum class StatusColour { Green, Orange, Red, AccentRed, Grey };

// Colour of a sale's "status"; exact, case-sensitive, anything else grey.
StatusColour statusColour(const Json& status);

} // namespace orvel
