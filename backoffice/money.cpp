/*
 * Converts between stored integers and the numbers and texts people exchange, and does checked
 * arithmetic on them. Decimal input goes through scaled(), which refuses what is not finite or too
 * large and then rounds to an integer; add() and mulDiv() hold their results to the same bound. An
 * empty optional means the value was refused, so callers have to test it before use.
 */
#include "money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orvel::bo::money {

// The sign is printed apart from the digits, because the integer division of a small negative
// amount would lose it: -5 gives 0 and 05 and is written as -0.05.
std::string text(std::int64_t minor) {
    const bool neg = minor < 0;
    // kMaxAmount bounds every stored value, so the negation cannot overflow.
    const std::uint64_t m = neg ? 0 - static_cast<std::uint64_t>(minor) : static_cast<std::uint64_t>(minor);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", neg ? "-" : "", static_cast<unsigned long long>(m / 100),
                  static_cast<unsigned long long>(m % 100));
    return buf;
}

double number(std::int64_t minor) {
    return static_cast<double>(minor) / 100.0;
}

double quantityNumber(std::int64_t milli) {
    return static_cast<double>(milli) / 1000.0;
}

// Thousandths of a kilogram are grams; pieces are sold whole, so a piece's thousandths
// divide exactly.
std::int64_t stockUnits(std::int64_t milli, bool weight) {
    // Multiplying before dividing keeps the fraction: 2.5 kg is 2500 thousandths and gives 2500
    // grams, while dividing first would give 2000. Three pieces are 3000 thousandths and give 3.
    return weight ? milli * kGramsPerKilogram / 1000 : milli / 1000;
}

std::string stockText(std::int64_t stock, bool weight) {
    if (!weight) {
        return std::to_string(stock) + " шт.";
    }
    const bool neg = stock < 0;
    const std::uint64_t g = neg ? 0 - static_cast<std::uint64_t>(stock) : static_cast<std::uint64_t>(stock);
    char buf[48];
    // The remainder is padded to three digits, so 42005 grams read as 42.005 and not as 42.5.
    std::snprintf(buf, sizeof buf, "%s%llu.%03llu кг", neg ? "-" : "",
                  static_cast<unsigned long long>(g / kGramsPerKilogram),
                  static_cast<unsigned long long>(g % kGramsPerKilogram));
    return buf;
}

namespace {

bool inRange(long double v) {
    return std::isfinite(v) && std::fabs(v) <= static_cast<long double>(kMaxAmount);
}

std::optional<std::int64_t> scaled(double value, double factor) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const long double v = static_cast<long double>(value) * factor;
    // The range is tested before the conversion, since llroundl has no defined result for a value
    // that does not fit. Rounding rather than cutting matters: 0.29 is stored slightly below its
    // value, and cutting 0.29 * 100 would give 28.
    if (!inRange(v)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llroundl(v));
}

} // namespace

std::optional<std::int64_t> add(std::int64_t a, std::int64_t b) {
    if (std::llabs(a) > kMaxAmount || std::llabs(b) > kMaxAmount) {
        return std::nullopt;
    }
    const std::int64_t r = a + b; // both within 1e18: no overflow
    if (std::llabs(r) > kMaxAmount) {
        return std::nullopt;
    }
    return r;
}

// For example, a price of 250 minor units times 1500 thousandths, divided by 1000, gives 375.
std::optional<std::int64_t> mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c == 0) {
        return std::nullopt;
    }
    // long double keeps 64 bits of mantissa: exact for every product within the bounds.
    const long double v =
        static_cast<long double>(a) * static_cast<long double>(b) / static_cast<long double>(c);
    if (!inRange(v)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llroundl(v));
}

std::optional<std::int64_t> minorFrom(double value) {
    return scaled(value, 100.0);
}

std::optional<std::int64_t> milliFrom(double value) {
    // Thousandths or nothing: 1.0004 pieces is not 1 piece.
    const std::optional<std::int64_t> m = scaled(value, 1000.0);
    // 1.0004 becomes 1000.4 and rounds to 1000; the difference of 0.4 refuses it. The small
    // tolerance lets through values such as 0.1 that binary cannot hold exactly.
    if (m && std::fabs(static_cast<long double>(value) * 1000.0L - static_cast<long double>(*m)) > 1e-6L) {
        return std::nullopt;
    }
    return m;
}

std::optional<std::int64_t> minorFromText(const std::string& text) {
    if (text.empty() || text.size() > 40) {
        return std::nullopt;
    }
    // Plain decimal only: no blanks, hex, exponent, infinities or signs other than a leading minus.
    std::size_t i = text[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] == '.' && !point && digits > 0) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || text.back() == '.') {
        return std::nullopt;
    }
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // strtod follows the locale's decimal sign. Where that is a comma it stops at the point, and
    // the text is refused instead of being read as a whole number.
    if (end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return minorFrom(d);
}

} // namespace orvel::bo::money
