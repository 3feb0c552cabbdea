/*
 * Turns received JSON values and doubles into display text, and decimal text back into doubles. A
 * double is written in one of two ways: value text uses the shortest digits that read back as the
 * same number, while fixed and grouped amounts round the exact binary value in roundedMagnitude.
 * That helper expects a finite magnitude below 1e21, so its callers send everything else to value
 * text first and put the sign on themselves. Nothing is kept between calls but the compiled
 * patterns.
 */
#include "core/number_text.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace orvel {

namespace {

// Shortest round-trip digits and the decimal exponent: x = 0.d1d2d3... * 10^pointPos.
struct ShortestDigits {
    // Holds no point and no trailing zeros, and at least one digit.
    std::string digits;
    int pointPos = 0; // position of the decimal point relative to the first digit
};

// Expects a finite magnitude without a sign. 1500 prints as 1.5e+03, which gives the digits 15 and
// pointPos 4, since 0.15 * 10^4 = 1500.
ShortestDigits shortestDigits(double magnitude) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    const auto e = s.find('e');
    std::string mant = s.substr(0, e);
    const int exp10 = std::stoi(s.substr(e + 1));
    ShortestDigits out;
    for (char c : mant) {
        if (c != '.') {
            out.digits.push_back(c);
        }
    }
    while (out.digits.size() > 1 && out.digits.back() == '0') {
        out.digits.pop_back();
    }
    out.pointPos = exp10 + 1;
    return out;
}

} // namespace

QString valueTextOfDouble(double x) {
    if (std::isnan(x)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(x)) {
        return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    std::string out;
    // The sign bit is tested rather than x < 0, so negative zero keeps its sign and reads -0.0.
    if (std::signbit(x)) {
        out.push_back('-');
    }
    const double m = std::fabs(x);
    if (m == 0.0) {
        out += "0.0";
        return QString::fromLatin1(out);
    }
    const ShortestDigits sd = shortestDigits(m);
    const int n = static_cast<int>(sd.digits.size());
    // Exponent form puts one digit before the point, so the exponent is one less than pointPos:
    // 1.5e-7 has the digits 15 and pointPos -6, and is written 1.5e-7.
    if (m >= 1e21 || m < 1e-6) {
        out.push_back(sd.digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(sd.digits, 1, std::string::npos);
        }
        const int e = sd.pointPos - 1;
        out.push_back('e');
        out.push_back(e < 0 ? '-' : '+');
        out += std::to_string(std::abs(e));
        return QString::fromLatin1(out);
    }
    // The point lies before the first digit: 0.00025 has the digits 25 and pointPos -3, so three
    // zeros go in between.
    if (sd.pointPos <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-sd.pointPos), '0');
        out += sd.digits;
    } else if (sd.pointPos >= n) {
        // The digits end before the point is reached: 1500 has two digits and pointPos 4, so two
        // zeros fill the gap. The added fraction tells a float from an integer.
        out += sd.digits;
        out.append(static_cast<size_t>(sd.pointPos - n), '0');
        out += ".0";
    } else {
        out.append(sd.digits, 0, static_cast<size_t>(sd.pointPos));
        out.push_back('.');
        out.append(sd.digits, static_cast<size_t>(sd.pointPos), std::string::npos);
    }
    return QString::fromLatin1(out);
}

// Signed and unsigned integers are read through their own types, since an unsigned value above the
// signed 64-bit maximum would not survive the signed one. In the compact JSON of lists and
// objects, invalid UTF-8 is replaced instead of making dump() throw.
QString valueText(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return valueTextOfDouble(value.get<double>());
    default:
        // Lists and objects are shown as compact JSON; the screens never expect them.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

QString shownText(const Json& value) {
    return value.is_null() ? QStringLiteral("—") : valueText(value);
}

QString dateText(const Json& value) {
    if (!value.is_string()) {
        return valueText(value);
    }
    const QString text = QString::fromStdString(value.get_ref<const std::string&>());
    // Qt reads at most milliseconds; servers send up to microseconds.
    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(?::\\d{2})?)(?:\\.(\\d+))?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch()) {
        return text;
    }
    QString trimmed = m.captured(1);
    // The pattern fixes the date at ten characters, so index 10 is the T or blank before the time.
    trimmed[10] = QLatin1Char('T');
    if (!m.captured(2).isEmpty()) {
        // The fraction is cut or padded to exactly three digits: 517421 becomes 517, and 5 becomes
        // 500.
        trimmed += QLatin1Char('.') + m.captured(2).left(3).leftJustified(3, QLatin1Char('0'));
    }
    trimmed += m.captured(3);
    const QDateTime at = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    // The pattern checks the shape alone; a month 13 gets this far and is then shown as it was
    // received.
    return at.isValid() ? at.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : text;
}

QString valueText(const Json* valueOrNull) {
    return valueOrNull ? valueText(*valueOrNull) : QStringLiteral("null");
}

namespace {

// Exact decimal expansion of |x| rounded to `decimals` digits, halves away from zero.
std::string roundedMagnitude(double m, int decimals) {
    // glibc prints the exact binary value when given as many digits as the double has
    // fraction bits (53 - exponent), so nothing is rounded before we round.
    int exponent = 0;
    // Gives m as a fraction in [0.5, 1) times 2^exponent. For 2.5 the exponent is 2, so 51
    // fraction digits are requested, more than enough to print it exactly.
    std::frexp(m, &exponent);
    // At least one digit past the kept ones is needed to decide the rounding. No double has more
    // than 1074 fraction digits, so the cap of 1100 loses nothing.
    const int exact = std::max(decimals + 1, std::min(53 - exponent, 1100));
    std::string buf(static_cast<size_t>(exact) + 32, '\0');
    const int len = std::snprintf(buf.data(), buf.size(), "%.*f", exact, m);
    buf.resize(static_cast<size_t>(len));
    const auto dot = buf.find('.');
    std::string intPart = buf.substr(0, dot);
    std::string frac = buf.substr(dot + 1);
    // As the digits are exact, this one digit settles it. 1.005 is stored slightly below its
    // decimal form, so with two decimals it gives 1.00.
    const bool roundUp = frac[static_cast<size_t>(decimals)] >= '5';
    std::string digits = intPart + frac.substr(0, static_cast<size_t>(decimals));
    if (roundUp) {
        // Carries through trailing nines: 9.996 with two decimals keeps 999, which turns into 000
        // and gets a leading 1, giving 10.00.
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0) {
            if (digits[static_cast<size_t>(i)] == '9') {
                digits[static_cast<size_t>(i)] = '0';
                --i;
            } else {
                ++digits[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) {
            digits.insert(digits.begin(), '1');
        }
    }
    // Counted from the end, because a carry may have made the whole part one digit longer.
    const size_t intLen = digits.size() - static_cast<size_t>(decimals);
    std::string out = digits.substr(0, intLen);
    if (decimals > 0) {
        out.push_back('.');
        out += digits.substr(intLen);
    }
    return out;
}

} // namespace

QString fixedDecimals(double x, int decimals) {
    if (!std::isfinite(x) || std::fabs(x) >= 1e21) {
        return valueTextOfDouble(x);
    }
    std::string out = roundedMagnitude(std::fabs(x), decimals);
    if (std::signbit(x)) {
        out.insert(out.begin(), '-');
    }
    return QString::fromLatin1(out);
}

QString groupedAmount(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 1e21) {
        return valueTextOfDouble(x);
    }
    std::string s = roundedMagnitude(std::fabs(x), 3);
    const auto dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    while (!frac.empty() && frac.back() == '0') {
        frac.pop_back();
    }
    std::string grouped;
    const int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes where the digits still to come are a multiple of three: seven digits get
        // one before the second and the fifth, as in 1,234,567.
        if (i > 0 && (n - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(intPart[static_cast<size_t>(i)]);
    }
    std::string out;
    // Judged after rounding, so -0.0004 reads 0 and not -0.
    const bool isZero = intPart == "0" && frac.empty();
    if (x < 0 && !isZero) {
        out.push_back('-');
    }
    out += grouped;
    if (!frac.empty()) {
        out.push_back('.');
        out += frac;
    }
    return QString::fromLatin1(out);
}

std::optional<double> readLenientDecimal(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    static const QRegularExpression special(QStringLiteral("^([+-]?)(NaN|Infinity)$"));
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    // A sign before NaN is accepted and has no effect.
    if (const auto m = special.match(t); m.hasMatch()) {
        if (m.captured(2) == QLatin1String("NaN")) {
            return std::nan("");
        }
        return m.captured(1) == QLatin1String("-") ? -INFINITY : INFINITY;
    }
    // The pattern decides what counts as a number; from_chars alone would also take spellings such
    // as inf and stop quietly at trailing text.
    if (!number.match(t).hasMatch()) {
        return std::nullopt;
    }
    const std::string s = t.toStdString();
    // strtod honours the C locale's point; std::from_chars rejects a leading '+'.
    const char* begin = s.c_str();
    if (*begin == '+') {
        ++begin;
    }
    double v = 0;
    const auto res = std::from_chars(begin, s.c_str() + s.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, like any decimal parser.
        const bool neg = *begin == '-';
        const bool tiny = s.find_first_of("eE") != std::string::npos && s.find("e-") != std::string::npos;
        if (tiny || s.find("E-") != std::string::npos) {
            return neg ? -0.0 : 0.0;
        }
        return neg ? -INFINITY : INFINITY;
    }
    if (res.ec != std::errc() || res.ptr != s.c_str() + s.size()) {
        return std::nullopt;
    }
    return v;
}

double jsonToDouble(const Json& value) {
    return value.is_number() ? value.get<double>() : 0.0;
}

QString withUnitsBound(const QString& text) {
    // Both neighbours are matched by lookaround, so the blank alone is replaced. The letters must
    // end after at most three, which leaves "2 литра" as it is.
    static const QRegularExpression unit(QStringLiteral(R"((?<=\d) (?=\p{L}{1,3}(?:\.|$|[\s,)])))"));
    return QString(text).replace(unit, QString(QChar::Nbsp));
}

} // namespace orvel
