#pragma once

#include "guard.h"

#include <cstdint>
#include <functional>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvel::bo {

using Json = nlohmann::ordered_json;

// A refusal with its status and a Russian detail for the cashier.
struct HttpError {
    int status;
    std::string detail;
    int retryAfterSeconds = 0; // sent as Retry-After when set
};

struct User {
    std::int64_t id;
    std::string fullName;
};

// A token is good for a working day after sign-in.
constexpr std::int64_t kTokenLifetimeSeconds = 12 * 3600;
// Larger bodies are refused before they are read.
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// The request body as a JSON object, or a 400.
Json parseBody(const httplib::Request& req);
void sendJson(httplib::Response& res, const Json& body, int status = 200);
// The signed-in cashier of a request, or a 401.
User requireUser(const httplib::Request& req);

// Typed members of a body, each a 400 with the key's name when it has another type.
std::optional<std::int64_t> optId(const Json& body, const char* key);
std::string stringOr(const Json& body, const char* key, const std::string& fallback);
// A money amount: a number, or a text of one.
std::int64_t minorOf(const Json& value, const char* key);
// A quantity: a number only.
std::int64_t milliOf(const Json& value, const char* key);

using AuthedHandler = std::function<Json(const httplib::Request&, const User&)>;
using PublicHandler = std::function<Json(const httplib::Request&)>;

// Every answer is JSON: a refusal its status and detail, a malformed value a 400, anything
// else a 500 that names nothing of the inside.
httplib::Server::Handler authed(AuthedHandler h);
// A long answer written while it is read from the database: each call appends the next
// piece of JSON text and returns false after the last one.
using TextPieces = std::function<bool(std::string& out)>;
using AuthedStreamHandler = std::function<TextPieces(const httplib::Request&, const User&)>;
// The same checks and refusals as authed(); what the handler returns is then sent in
// chunks as it is made, so the first records leave before the last are read.
httplib::Server::Handler authedStream(AuthedStreamHandler h);
httplib::Server::Handler publicRoute(PublicHandler h);

// Long lists sent at once; one more waits for a 503 with Retry-After.
constexpr int kMaxListStreams = 4;

// Time-outs, connection limits, body limit and the last-resort exception answer.
// `readTimeoutSeconds`: how long a connection may send nothing before it is closed.
void configureServer(httplib::SSLServer& server, const guard::Limits& limits, int readTimeoutSeconds = 3);

} // namespace orvel::bo
