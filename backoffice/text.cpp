/*
 * Stateless helpers that build a new string and leave the argument as it was; only the
 * lower-casing looks past single bytes, at two-byte sequences.
 */
#include "text.h"

#include <cctype>
#include <cstdio>

namespace orvel::bo {

std::string lowerUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(std::tolower(c)));
            continue;
        }
        // These two lead bytes cover U+0400 to U+047F. One that ends the string has no second byte
        // and is copied as it is.
        if ((c == 0xD0 || c == 0xD1) && i + 1 < s.size()) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            // The lead byte may change, the length does not: U+0420 (D0 A0) becomes U+0440 (D1
            // 80).
            if (cp >= 0x410 && cp <= 0x42F) {
                cp += 0x20;
            } else if (cp >= 0x400 && cp <= 0x40F) {
                cp += 0x50;
            }
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string saleNumber(std::int64_t saleId) {
    char buf[32];
    // Six digits is a minimum: 1234567 gives S-1234567, uncut.
    std::snprintf(buf, sizeof buf, "S-%06lld", static_cast<long long>(saleId));
    return buf;
}

std::string likeEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '%' || c == '_' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // Without this an all-blank string would make substr throw.
    if (b == std::string::npos) {
        return {};
    }
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

} // namespace orvel::bo
