#pragma once

#include <ctime>
#include <string>

namespace orvel::bo {

// The local calendar time of t, on every platform.
std::tm localTime(std::time_t t);
// Local time as 2026-12-15T10:15:00.
std::string nowIso(std::time_t t = std::time(nullptr));
// The local day, 2026-12-15.
std::string dayOf(std::time_t t = std::time(nullptr));
// 2026-12-15T10:15:00 as 15.12.2026 10:15.
std::string displayDate(const std::string& iso);

} // namespace orvel::bo
