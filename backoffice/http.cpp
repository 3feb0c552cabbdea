#include "http.h"

#include "auth.h"
#include "clock.h"
#include "core/json_nesting.h"
#include "db.h"
#include "money.h"

#include <atomic>
#include <cstdio>

namespace orvel::bo {

Json parseBody(const httplib::Request& req) {
    // The shop's own requests go 3 deep.
    constexpr int kDeepest = 32;
    if (jsonNesting(req.body, kDeepest) > kDeepest) {
        throw HttpError{400, "Слишком глубокая вложенность JSON (больше " + std::to_string(kDeepest) + ")"};
    }
    Json body;
    try {
        body = Json::parse(req.body);
    } catch (const Json::exception&) {
        // Not JSON, or a number out of range such as 1e400.
        throw HttpError{400, "Тело запроса не является корректным JSON"};
    }
    if (!body.is_object()) {
        throw HttpError{400, "Тело запроса должно быть JSON-объектом"};
    }
    return body;
}

void sendJson(httplib::Response& res, const Json& body, int status) {
    res.status = status;
    // With the charset named, the HTTP library leaves the body uncompressed: its brotli at
    // full strength took more time than the query behind a product search, and the answers
    // are small and go over a local network.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

User requireUser(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Token ";
    if (h.rfind(prefix, 0) != 0 || h.size() == prefix.size()) {
        throw HttpError{401, "Учетные данные не были предоставлены."};
    }
    Stmt s(db(), "SELECT u.id, u.full_name FROM tokens t JOIN users u ON u.id = t.user_id "
                 "WHERE t.token_hash = ? AND t.created_at >= ?");
    s.bind(1, sha256Hex(h.substr(prefix.size())));
    s.bind(2, nowIso(std::time(nullptr) - kTokenLifetimeSeconds));
    if (!s.step()) {
        throw HttpError{401, "Недействительный токен."};
    }
    return {s.i64(0), s.text(1)};
}

std::optional<std::int64_t> optId(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number_integer()) {
        throw HttpError{400, std::string("Поле ") + key + " должно быть целым числом или null"};
    }
    return it->get<std::int64_t>();
}

std::string stringOr(const Json& body, const char* key, const std::string& fallback) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_string()) {
        throw HttpError{400, std::string("Поле ") + key + " должно быть строкой"};
    }
    return it->get<std::string>();
}

std::int64_t minorOf(const Json& v, const char* key) {
    std::optional<std::int64_t> m;
    if (v.is_number()) {
        m = money::minorFrom(v.get<double>());
    } else if (v.is_string()) {
        m = money::minorFromText(v.get<std::string>());
    }
    if (!m) {
        throw HttpError{400, std::string("Поле ") + key + " должно быть числом в допустимых пределах"};
    }
    return *m;
}

std::int64_t milliOf(const Json& v, const char* key) {
    const std::optional<std::int64_t> m = v.is_number() ? money::milliFrom(v.get<double>()) : std::nullopt;
    if (!m || *m > money::kMaxQuantity || *m < -money::kMaxQuantity) {
        throw HttpError{400, std::string("Поле ") + key + " должно быть числом в допустимых пределах"};
    }
    return *m;
}

namespace {

void send(httplib::Response& res, const Json& body) {
    sendJson(res, body);
}

void send(httplib::Response& res, TextPieces&& pieces) {
    res.status = 200;
    // The provider runs on this worker, so the pieces keep using its database connection.
    auto next = std::make_shared<TextPieces>(std::move(pieces));
    res.set_chunked_content_provider("application/json; charset=utf-8",
                                     [next](std::size_t, httplib::DataSink& sink) {
                                         std::string piece;
                                         bool more = false;
                                         try {
                                             more = (*next)(piece);
                                         } catch (const std::exception& e) {
                                             // Too late for a status: the cut answer is invalid JSON.
                                             std::fprintf(stderr, "internal error: %s\n", e.what());
                                             return false;
                                         }
                                         if (!piece.empty() && !sink.write(piece.data(), piece.size())) {
                                             return false;
                                         }
                                         if (!more) {
                                             sink.done();
                                         }
                                         return true;
                                     });
}

template <typename F> void answer(httplib::Response& res, F&& produce) {
    guard::handling();
    try {
        send(res, produce());
    } catch (const HttpError& e) {
        sendJson(res, Json{{"detail", e.detail}}, e.status);
        if (e.retryAfterSeconds > 0) {
            res.set_header("Retry-After", std::to_string(e.retryAfterSeconds));
        }
    } catch (const Json::exception&) {
        // A value of an unexpected type or range that a check above did not name.
        sendJson(res, Json{{"detail", "Неверные данные в запросе"}}, 400);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "internal error: %s\n", e.what());
        sendJson(res, Json{{"detail", "Внутренняя ошибка сервера"}}, 500);
    }
}

} // namespace

httplib::Server::Handler authed(AuthedHandler h) {
    return [h](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return h(req, requireUser(req)); });
    };
}

namespace {

std::atomic<int> g_listStreams{0};

// A slot among the long lists being sent, held until the answer's last piece is out.
struct ListSlot {
    ListSlot() {
        if (g_listStreams.fetch_add(1) >= kMaxListStreams) {
            g_listStreams.fetch_sub(1);
            throw HttpError{503, "Сервер занят выгрузкой списков продаж. Повторите через несколько секунд",
                            5};
        }
    }
    ~ListSlot() { g_listStreams.fetch_sub(1); }
    ListSlot(const ListSlot&) = delete;
    ListSlot& operator=(const ListSlot&) = delete;
};

} // namespace

httplib::Server::Handler authedStream(AuthedStreamHandler h) {
    return [h](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            const User user = requireUser(req);
            auto slot = std::make_shared<ListSlot>();
            // The tills' calls come first: this thread yields to them while it sends.
            guard::lowerPriority();
            TextPieces pieces = h(req, user);
            return TextPieces([slot, pieces = std::move(pieces)](std::string& out) { return pieces(out); });
        });
    };
}

httplib::Server::Handler publicRoute(PublicHandler h) {
    return [h](const httplib::Request& req, httplib::Response& res) { answer(res, [&] { return h(req); }); };
}

void configureServer(httplib::SSLServer& server, const guard::Limits& limits, int readTimeoutSeconds) {
    // Headers and body go out in separate writes; without this, Nagle and the
    // peer's delayed ACK hold every answer back by about 40 ms.
    server.set_tcp_nodelay(true);
    // A connection that sends nothing is closed after a few seconds, and one that sends
    // slowly at its deadline; neither holds up a till (see guard.h).
    server.set_read_timeout(readTimeoutSeconds, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(2);
    guard::install(server, limits);
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendJson(res, Json{{"detail", "Внутренняя ошибка сервера"}}, 500);
    });
}

} // namespace orvel::bo
