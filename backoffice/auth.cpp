/*
 * Provides raw random bytes, lowercase hex, SHA-256 and a salted password hash, plus a comparison
 * for checking secrets. sha256Hex passes its digest through toHex and so returns 64 characters of
 * text, while randomBytes and passwordHash return raw bytes that may contain zeros.
 */
#include "auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace orvel::bo {

std::string randomBytes(size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
        throw std::runtime_error("no randomness");
    }
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // The high half goes first: byte 0x3a gives '3', then 'a'.
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string sha256Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    return toHex(std::string(reinterpret_cast<char*>(md), len));
}

std::string passwordHash(const std::string& password, const std::string& salt) {
    std::string out(32, '\0');
    // Stored hashes match only while the round count, digest and output length stay as they are.
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      120000, EVP_sha256(), 32, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

bool constantTimeEqual(const std::string& a, const std::string& b) {
    // The size test comes first so that the comparison stays within both buffers.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace orvel::bo
