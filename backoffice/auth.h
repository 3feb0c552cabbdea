#pragma once

#include <string>

namespace orvel::bo {

std::string randomBytes(size_t n);
std::string toHex(const std::string& bytes);
std::string sha256Hex(const std::string& data);
// PBKDF2-HMAC-SHA256 of the password with the salt.
std::string passwordHash(const std::string& password, const std::string& salt);
bool constantTimeEqual(const std::string& a, const std::string& b);

} // namespace orvel::bo
