#pragma once

#include <cstdint>
#include <string>

namespace orvel::bo {

// Lower-cases ASCII and Cyrillic in UTF-8, for case-insensitive name search.
std::string lowerUtf8(const std::string& s);

// The receipt number of a sale: S-000123.
std::string saleNumber(std::int64_t saleId);

} // namespace orvel::bo
