#include "text.h"

#include <cctype>
#include <cstdio>

namespace orvel::bo {

std::string lowerUtf8(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(std::tolower(c)));
            continue;
        }
        if ((c == 0xD0 || c == 0xD1) && i + 1 < s.size()) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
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

std::string saleNumber(std::int64_t saleId)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "S-%06lld", static_cast<long long>(saleId));
    return buf;
}

} // namespace orvel::bo
