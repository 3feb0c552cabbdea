#pragma once

#include "http.h"

#include <optional>
#include <string>

namespace orvel::bo {

// A request with an Idempotency-Key header is carried out once per cashier and key: a
// repeat with the same body gets the first answer again, a repeat with another body a 409.
// Used inside the request's write transaction, so two repeats at once cannot both book.
class Idempotency {
public:
    // Reads and checks the header; without one the request is carried out as it comes.
    Idempotency(const httplib::Request& req, const Json& body, const User& user, const char* kind);
    // The first answer of a repeat, or nothing for a new key.
    std::optional<Json> replay() const;
    // Keeps the answer with the key; in the same transaction as what it answers.
    void remember(const Json& answer) const;

private:
    std::string m_key;
    std::string m_bodyHash;
    std::string m_kind;
    std::int64_t m_owner;
};

} // namespace orvel::bo
