#pragma once

#include <nlohmann/json.hpp>

namespace orvel {

// Keeps the server's key order and the integer/float distinction, which value text depends on.
using Json = nlohmann::ordered_json;

} // namespace orvel
