/*
 * Signs a cashier in and issues the token for later requests. An attempt first passes the
 * throttle, then the password is hashed with the user's salt and compared; the outcome goes back
 * to the throttle. The client gets the token itself, while the database keeps only its SHA-256.
 */
#include "auth.h"
#include "clock.h"
#include "db.h"
#include "http.h"
#include "records.h"
#include "routes.h"
#include "throttle.h"

namespace orvel::bo {

namespace {

// One instance for all requests, so failures add up across connections; C++ makes the creation of
// a local static thread-safe.
SignInThrottle& throttle() {
    static SignInThrottle t;
    return t;
}

Json login(const httplib::Request& req) {
    {
        const Json body = parseBody(req);
        const auto u = body.find("username");
        const auto p = body.find("password");
        if (u == body.end() || p == body.end() || !u->is_string() || !p->is_string()) {
            throw HttpError{400, "Укажите имя пользователя и пароль"};
        }
        const std::string name = u->get<std::string>();
        const auto now = SignInThrottle::Clock::now();
        // Asked before the password is hashed, so an attempt that has to wait costs no hashing.
        if (const int wait = throttle().waitSeconds(name, req.remote_addr, now); wait > 0) {
            throw HttpError{
                429, "Слишком много неудачных попыток входа. Повторите через " + std::to_string(wait) + " с",
                wait};
        }
        Stmt s(db(), "SELECT id, salt, hash, full_name FROM users WHERE username = ?");
        s.bind(1, u->get<std::string>());
        const bool found = s.step();
        // An unknown name is hashed with a filler salt, so it takes similar work and gets the same
        // 401 as a wrong password.
        const std::string salt = found ? s.text(1) : std::string(16, 'x');
        const std::string hash = passwordHash(p->get<std::string>(), salt);
        // The test of found comes first: without a row there is no stored hash to read.
        if (!found || !constantTimeEqual(hash, s.text(2))) {
            throttle().failed(name, req.remote_addr, now);
            throw HttpError{401, "Неверное имя пользователя или пароль"};
        }
        throttle().succeeded(name, req.remote_addr);
        const std::int64_t userId = s.i64(0);
        const std::string token = toHex(randomBytes(32));
        Stmt ins(db(), "INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)");
        ins.bind(1, sha256Hex(token)).bind(2, userId).bind(3, nowIso());
        ins.run();
        return Json{
            {"token", token},
            {"company_name", companyName()},
            {"user", Json{{"id", userId}, {"username", u->get<std::string>()}, {"full_name", s.text(3)}}}};
    }
}

} // namespace

void addAuthRoutes(httplib::Server& server) {
    server.Post("/api/auth/login/", publicRoute(login));
}

} // namespace orvel::bo
