#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Money in minor units (1/100 сом), quantities in thousandths; every sum and product is
// checked, so no body can make a total wrap around.
namespace orvel::bo::money {

// Larger than any shop's sale, far below where int64 sums could overflow.
constexpr std::int64_t kMaxAmount = 1'000'000'000'000'000; // 10 трлн сом in minor units
// A line's quantity: at most a million pieces or kilograms.
constexpr std::int64_t kMaxQuantity = 1'000'000'000;

std::string text(std::int64_t minor);      // "12.50", "-3.05"
double number(std::int64_t minor);         // 12.5
double quantityNumber(std::int64_t milli); // 0.25

// Stock is counted in pieces, or in grams for goods sold by weight (quantity in kilograms).
constexpr std::int64_t kGramsPerKilogram = 1000;
// The stock a quantity of `milli` thousandths takes.
std::int64_t stockUnits(std::int64_t milli, bool weight);
// A stock figure as a person reads it: "42.500 кг", "7 шт.".
std::string stockText(std::int64_t stock, bool weight);

// a + b, or nothing beyond ±kMaxAmount.
std::optional<std::int64_t> add(std::int64_t a, std::int64_t b);
// a * b / c rounded half away from zero, or nothing beyond ±kMaxAmount or for c = 0.
std::optional<std::int64_t> mulDiv(std::int64_t a, std::int64_t b, std::int64_t c);

// A decimal as minor units or thousandths, or nothing when it is not a finite number
// within ±kMaxAmount units.
std::optional<std::int64_t> minorFrom(double value);
std::optional<std::int64_t> milliFrom(double value);
// The same from a text such as "12.50" (the whole text must be the number).
std::optional<std::int64_t> minorFromText(const std::string& text);

// What a customer still owes on a sale: the worth of the goods kept less the money paid and
// not refunded; never below 0.
inline std::int64_t stillOwed(std::int64_t total, std::int64_t paid, std::int64_t returnedValue,
                              std::int64_t refunded) {
    const std::int64_t owes = (total - returnedValue) - (paid - refunded);
    return owes > 0 ? owes : 0;
}

} // namespace orvel::bo::money
