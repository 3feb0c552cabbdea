/*
 * Lets a repeated request get its stored answer instead of being carried out twice. The
 * constructor takes the key from the header and hashes the body, replay() looks up the row for
 * that cashier and key, and remember() inserts it once the work is done. An empty m_key means the
 * header was absent, and both later calls then do nothing.
 */
#include "idempotency.h"

#include "auth.h"
#include "clock.h"
#include "db.h"

namespace orvel::bo {

namespace {

bool validKey(const std::string& k) {
    if (k.empty() || k.size() > 128) {
        return false;
    }
    for (const char c : k) {
        // Printable ASCII without the space. Bytes of non-ASCII text fail either way: as negative
        // values where char is signed, as values above 0x7E where it is not.
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace

Idempotency::Idempotency(const httplib::Request& req, const Json& body, const User& user, const char* kind)
    : m_kind(kind), m_owner(user.id) {
    if (!req.has_header("Idempotency-Key")) {
        return;
    }
    m_key = req.get_header_value("Idempotency-Key");
    if (!validKey(m_key)) {
        throw HttpError{400, "Неверный заголовок Idempotency-Key"};
    }
    // The parsed body, so spacing or number spelling does not make a repeat look different.
    m_bodyHash = sha256Hex(body.dump());
}

std::optional<Json> Idempotency::replay() const {
    if (m_key.empty()) {
        return std::nullopt;
    }
    Stmt s(db(), "SELECT kind, body_hash, answer FROM idempotency WHERE owner_id = ? AND key = ?");
    s.bind(1, m_owner).bind(2, m_key);
    if (!s.step()) {
        return std::nullopt;
    }
    // The kind is compared as well, so a key reused for another operation is refused even when the
    // two bodies are equal.
    if (s.text(0) != m_kind || s.text(1) != m_bodyHash) {
        throw HttpError{409, "Этот ключ повтора уже использован для другой операции: она проведена раньше с "
                             "другими данными. Проверьте список продаж, прежде чем проводить её снова."};
    }
    return Json::parse(s.text(2));
}

void Idempotency::remember(const Json& answer) const {
    if (m_key.empty()) {
        return;
    }
    Stmt s(db(), "INSERT INTO idempotency (owner_id, key, kind, body_hash, answer, created_at) "
                 "VALUES (?,?,?,?,?,?)");
    s.bind(1, m_owner)
        .bind(2, m_key)
        .bind(3, m_kind)
        .bind(4, m_bodyHash)
        .bind(5, answer.dump())
        .bind(6, nowIso());
    s.run();
}

} // namespace orvel::bo
