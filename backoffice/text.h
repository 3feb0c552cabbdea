#pragma once

#include <cstdint>
#include <string>

namespace orvel::bo {

// Lower-cases ASCII and Cyrillic in UTF-8, for case-insensitive name search.
std::string lowerUtf8(const std::string& s);

// The receipt number of a sale: S-000123.
std::string saleNumber(std::int64_t saleId);

// Escapes LIKE's wildcards and its escape character '\\'.
std::string likeEscape(const std::string& s);

// Without blanks at both ends.
std::string trim(const std::string& s);

} // namespace orvel::bo
