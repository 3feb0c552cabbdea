#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace orvel {

// How a received JSON value is shown: strings as they are, integers as digits,
// floats in shortest round-trip form with a fraction (1500.0), exponent form
// from 1e21 up and below 1e-6, null or absent as "null".
QString valueText(const Json& value);
QString valueText(const Json* valueOrNull);
QString valueTextOfDouble(double x);

// A value where a person reads it: a dash where the server sent null or nothing, else as
// valueText.
QString shownText(const Json& value);

// A date and time the server sent in ISO 8601 ("2026-12-15T03:08:14.517421+06:00") as a person
// reads it ("15.12.2026 03:08"), in the offset the server sent; anything else as valueText.
QString dateText(const Json& value);

// Exactly `decimals` digits after the point, from the double's exact value,
// halves away from zero; 1e21 and above fall back to value text.
QString fixedDecimals(double x, int decimals);

// The sales desk total: 1,234.5 (groups of three, at most three decimals).
QString groupedAmount(double x);

// Decimal text with optional blanks, sign, fraction and exponent; NaN and
// Infinity too. No number for empty text, commas, group separators, letters.
std::optional<double> readLenientDecimal(const QString& text);

// The text with each space between a number and a short unit after it ("0,9 л", "200 г.",
// "10 шт.") made non-breaking, for wrapping a name: a size never ends up split from its unit.
// Same length as the text.
QString withUnitsBound(const QString& text);

// A JSON value as a double for arithmetic: numbers as they are, anything else 0.
double jsonToDouble(const Json& value);

} // namespace orvel
