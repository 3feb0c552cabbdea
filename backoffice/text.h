#pragma once

#include <string>

namespace orvel::bo {

// Lower-cases ASCII and Cyrillic in UTF-8, for case-insensitive name search.
std::string lowerUtf8(const std::string& s);

} // namespace orvel::bo
