#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvel::bo {

// Growing waits after failed sign-ins, counted per address and per user name at an address.
// A name is never held back for failures from another address: a guesser elsewhere cannot
// lock a cashier out of their own till. The clock is the caller's.
class SignInThrottle {
public:
    using Clock = std::chrono::steady_clock;
    struct Rules {
        int freeForName = 3;     // failures of one name at one address before the first wait
        int freeForAddress = 20; // failures of any names at one address before the first wait
        std::chrono::seconds longest{300};
        std::chrono::seconds forget{900}; // a quiet spell this long clears the count
    };

    SignInThrottle() : SignInThrottle(Rules{}) {}
    explicit SignInThrottle(Rules rules) : m_rules(rules) {}

    // Whole seconds before `name` may try again from `address`; 0: now.
    int waitSeconds(const std::string& name, const std::string& address, Clock::time_point now);
    void failed(const std::string& name, const std::string& address, Clock::time_point now);
    void succeeded(const std::string& name, const std::string& address);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point until{};
        Clock::time_point last{};
    };
    static std::string nameKey(const std::string& name, const std::string& address);
    void fail(Entry& e, int free, Clock::time_point now) const;
    int waitOf(std::unordered_map<std::string, Entry>& map, const std::string& key,
               Clock::time_point now) const;
    void prune(Clock::time_point now);

    Rules m_rules;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_byAddress;
    std::unordered_map<std::string, Entry> m_byNameAt;
    std::size_t m_calls = 0;
};

} // namespace orvel::bo
