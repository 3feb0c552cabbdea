#include "throttle.h"

#include <algorithm>

namespace orvel::bo {

namespace {

// Past this many remembered entries the quiet ones go at once rather than now and then.
constexpr std::size_t kMostEntries = 100'000;

} // namespace

std::string SignInThrottle::nameKey(const std::string& name, const std::string& address) {
    // A name of any length from a body costs no more than this to remember.
    return address + '\n' + name.substr(0, 256);
}

void SignInThrottle::fail(Entry& e, int free, Clock::time_point now) const {
    if (e.failures > 0 && now - e.last >= m_rules.forget) {
        e = Entry{};
    }
    ++e.failures;
    e.last = now;
    if (e.failures > free) {
        const int doublings = std::min(e.failures - free - 1, 20);
        e.until =
            now + std::min<std::chrono::seconds>(std::chrono::seconds(1LL << doublings), m_rules.longest);
    }
}

int SignInThrottle::waitOf(std::unordered_map<std::string, Entry>& map, const std::string& key,
                           Clock::time_point now) const {
    const auto it = map.find(key);
    if (it == map.end() || it->second.until <= now) {
        return 0;
    }
    const auto left = std::chrono::ceil<std::chrono::seconds>(it->second.until - now);
    return int(left.count());
}

int SignInThrottle::waitSeconds(const std::string& name, const std::string& address, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    return std::max(waitOf(m_byAddress, address, now), waitOf(m_byNameAt, nameKey(name, address), now));
}

void SignInThrottle::failed(const std::string& name, const std::string& address, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    fail(m_byAddress[address], m_rules.freeForAddress, now);
    fail(m_byNameAt[nameKey(name, address)], m_rules.freeForName, now);
    if (++m_calls % 1024 == 0 || m_byNameAt.size() > kMostEntries) {
        prune(now);
    }
}

void SignInThrottle::succeeded(const std::string& name, const std::string& address) {
    std::lock_guard lock(m_mutex);
    // The address keeps its count: a guesser with one good account cannot clear it.
    m_byNameAt.erase(nameKey(name, address));
}

void SignInThrottle::prune(Clock::time_point now) {
    for (auto* map : {&m_byAddress, &m_byNameAt}) {
        std::erase_if(*map, [&](const auto& kv) {
            return now - kv.second.last >= m_rules.forget && kv.second.until <= now;
        });
    }
    if (m_byNameAt.size() > kMostEntries) {
        // Still too many fresh ones: the address counts go on holding each guesser back.
        m_byNameAt.clear();
    }
}

} // namespace orvel::bo
