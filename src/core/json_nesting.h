#pragma once

#include <algorithm>
#include <string_view>

namespace orvel {

// How deep a JSON text's brackets go, strings skipped; counting stops once past `limit`.
// Checked before parsing: copying, comparing or writing out a parsed value goes one call
// deeper per level, so a text nested deep enough would overflow the stack and end the process.
inline int jsonNesting(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace orvel
