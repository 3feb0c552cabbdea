/*
 * Formats times as local text, largest unit first at fixed width, so plain string comparison can
 * order them.
 */
#include "clock.h"

namespace orvel::bo {

std::tm localTime(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::string nowIso(std::time_t t) {
    const std::tm tm = localTime(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

std::string dayOf(std::time_t t) {
    return nowIso(t).substr(0, 10);
}

std::string displayDate(const std::string& iso) {
    // Text too short to reach the minutes comes back unchanged.
    if (iso.size() < 16) {
        return iso;
    }
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " + iso.substr(11, 5);
}

} // namespace orvel::bo
