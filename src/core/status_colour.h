#pragma once

#include "core/json.h"

#include <QString>

namespace orvel {

enum class StatusColour { Green, Orange, Red, AccentRed, Grey };

// Colour of a sale's "status"; exact, case-sensitive, anything else grey.
StatusColour statusColour(const Json& status);

// The badge of a sale: its payment status in capitals, or its own status where the sale was
// cancelled, so that the badge does not say "PAID" in red for a void sale.
QString badgeText(const Json& sale);

} // namespace orvel
