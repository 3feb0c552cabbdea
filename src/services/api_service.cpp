/*
 * Turns each back-office operation into a Call and runs it through performRaw, which reads the
 * token, gathers the TLS settings, starts one HttpsExchange and waits for its end. perform parses
 * the bytes of a 200 answer as JSON, while streamed lets the body go to the caller's BodyStream
 * piece by piece. Failures travel as exceptions inside the returned task and surface when it is
 * awaited. The ticket table and the call count are shared by the whole process without a lock, so
 * calls must start on the user-interface thread.
 */
#include "services/api_service.h"

#include "core/answer.h"
#include "core/charset.h"
#include "core/failure.h"
#include "core/wire_json.h"
#include "services/https_exchange.h"
#include "services/session_store.h"

#include <QCoroSignal>
#include <QHash>
#include <QScopeGuard>
#include <QSslConfiguration>

#include <memory>
#include <utility>

namespace orvel {

namespace {

enum class Method { Get, Post };

// What one operation asks of performRaw, handed over by value so the coroutine owns it. A status
// other than 200 throws failureMessage, followed by the server's own text when appendBody is set.
struct Call {
    Method method = Method::Get;
    QByteArray pathAndQuery; // already percent-encoded
    bool withAuth = true;
    QByteArray body;
    QString failureMessage;
    bool appendBody = false;
    QByteArray idempotencyKey;          // none when empty
    std::shared_ptr<BodyStream> stream; // a 200 answer's body goes here, not into the result
};

// Escapes reserved characters too, so a typed query stays one parameter: "a&b c" becomes
// "a%26b%20c" instead of starting a second one.
QByteArray encodedQuery(const QString& q) {
    return QUrl::toPercentEncoding(q);
}

// Serves the error texts: a body that cannot be decoded ends the call with a FormatFailure in
// place of the StatusFailure being built.
QString decodeOrThrow(const QByteArray& body, const QByteArray& contentType) {
    const auto text = decodeBody(body, charsetFor(contentType));
    if (!text) {
        throw FormatFailure(
            QStringLiteral("FormatException: the server's answer is not valid text in its encoding"));
    }
    return *text;
}

// The latest TLS session ticket per server and trust: a new connection resumes the session
// in one round trip instead of a full key exchange. The trust is part of the key, because a
// resumed session is not verified again.
QHash<QByteArray, QByteArray>& sessionTickets() {
    static QHash<QByteArray, QByteArray> tickets;
    return tickets;
}

int g_inFlight = 0; // only the user-interface thread makes calls

// One request on a fresh connection; resumes only with values it owns, so it
// may outlive the ApiService and the screen that started it.
QCoro::Task<RawAnswer> performRaw(ApiSettings settings, std::shared_ptr<SessionStore> store, Call call) {
    // A QCoro task runs at once up to its first wait, so the call is counted before its caller
    // gets the task.
    ++g_inFlight;
    // Lowers the count on a return and on a throw alike, and before the awaiting coroutine
    // resumes, because locals are destroyed first.
    const auto settled = qScopeGuard([] { --g_inFlight; });
    std::optional<QString> token;
    if (call.withAuth) {
        token = co_await store->readToken();
    }

    QSslConfiguration tls = co_await settings.tlsConfiguration();
    // The line feed keeps server and CA file apart in the key: "host:8443" with "ca.pem" gives
    // "host:8443\nca.pem".
    const QByteArray trust = settings.baseUrl.authority().toUtf8() + '\n' + settings.extraCaFile.toUtf8();
    // Qt disables this by default; without it sessionTicket() would stay empty and no session
    // could be resumed.
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (const auto it = sessionTickets().constFind(trust); it != sessionTickets().cend()) {
        tls.setSessionTicket(*it);
    }

    HttpsExchange::Request request;
    request.method = call.method == Method::Post ? "POST" : "GET";
    // Joined as encoded bytes, so escapes made earlier are not escaped again. The base has no
    // trailing slash and each path starts with one: ".../api" and "/cashier/stats/" give
    // ".../api/cashier/stats/".
    request.url = QUrl::fromEncoded(settings.baseUrl.toEncoded() + call.pathAndQuery, QUrl::StrictMode);
    request.tls = tls;
    request.timeoutMs = settings.transferTimeoutMs;
    request.maxBodyBytes = settings.answerMaxBytes;
    if (call.withAuth) {
        request.headers.append(
            std::make_pair(QByteArray("Authorization"),
                           QByteArray("Token ") + (token ? token->toUtf8() : QByteArray("null"))));
    }
    if (call.method == Method::Post) {
        request.headers.append(std::make_pair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    if (!call.idempotencyKey.isEmpty()) {
        request.headers.append(std::make_pair(QByteArray("Idempotency-Key"), call.idempotencyKey));
    }
    // As Qt's network manager sent it: a filter in front of a server sees no change.
    request.headers.append(std::make_pair(QByteArray("User-Agent"), QByteArray("Mozilla/5.0")));
    request.body = call.body;

    HttpsExchange* running = nullptr;
    bool begun = false;
    // The encoding is known only once the answer's headers are in, so the stream is begun at its
    // first piece; the flag keeps that to one time.
    const auto begin = [&] {
        if (!begun) {
            begun = true;
            call.stream->begin(charsetFor(running->header("content-type")));
        }
    };
    if (call.stream) {
        // Capturing locals by reference works because they live in this coroutine's frame, which
        // waits for the exchange to end, and a streamed exchange stays on this thread.
        request.stream = [&](const QByteArray& piece) {
            begin();
            return call.stream->piece(piece);
        };
    }
    ExchangeNotifier ended;
    // The exchange may live on a transport thread, so it is deleted by that thread's event loop,
    // not directly from here.
    const std::unique_ptr<HttpsExchange, void (*)(HttpsExchange*)> exchange(
        HttpsExchange::start(std::move(request), &ended), [](HttpsExchange* e) { e->deleteLater(); });
    // Set in time for the first piece: start() only queues the run, and a streamed one needs this
    // thread's event loop, which gets control back at the wait below.
    running = exchange.get();
    // The signal cannot be missed even if a transport thread finishes first, since it is queued to
    // this thread and delivered only after this coroutine has suspended.
    co_await qCoro(&ended, &ExchangeNotifier::done);
    // The exchange takes a ticket only from an answered call; after a failure the table keeps the
    // one it had.
    if (const QByteArray ticket = exchange->sessionTicket(); !ticket.isEmpty()) {
        sessionTickets().insert(trust, ticket);
    }

    switch (exchange->outcome()) {
    case HttpsExchange::Outcome::Answered:
        break;
    case HttpsExchange::Outcome::TimedOut:
    case HttpsExchange::Outcome::Stopped:
    case HttpsExchange::Outcome::Pending:
        // The limit is shown in seconds with up to three digits: 30000 ms reads "30", 2500 ms
        // reads "2.5".
        throw TransportFailure(QStringLiteral("No answer from the server within %1 s")
                                   .arg(settings.transferTimeoutMs / 1000.0, 0, 'g', 3),
                               exchange->requestWritten());
    // Unreachable, Closed and Malformed bring their own text. Whether the request was written goes
    // along, so a caller can tell a request that never left from one the server may have acted on.
    default:
        throw TransportFailure(exchange->errorText(), exchange->requestWritten());
    }
    const int status = exchange->status();
    // Announced before the body is parsed: an answer of 200 counts even if its JSON then proves
    // unreadable.
    if (status == 200) {
        emit ServerEvents::instance()->answered();
    }
    if (call.stream && status == 200) {
        // Covers a 200 answer with an empty body, for which no piece came: the stream is still
        // begun once.
        begin();
        co_return RawAnswer{};
    }
    const QByteArray& body = exchange->body();
    const QByteArray contentType = exchange->header("content-type");
    // Nothing but 200 is a success; a 201 or 204 throws too. A streamed call's error body was kept
    // by the exchange, so its text is available here as well.
    if (status != 200) {
        QString message = call.failureMessage;
        if (call.appendBody) {
            message += decodeOrThrow(body, contentType);
        }
        throw StatusFailure(message, status);
    }
    co_return RawAnswer{body, charsetFor(contentType)};
}

// Parses only after performRaw has checked the status, so an error page is never taken for the
// JSON answer.
QCoro::Task<Json> perform(ApiSettings settings, std::shared_ptr<SessionStore> store, Call call) {
    const RawAnswer answer = co_await performRaw(std::move(settings), std::move(store), std::move(call));
    co_return parseAnswer(answer.body, answer.charset);
}

QCoro::Task<> streamed(ApiSettings settings, std::shared_ptr<SessionStore> store, Call call) {
    co_await performRaw(std::move(settings), std::move(store), std::move(call));
}

// The path must start with a slash and be percent-encoded already, as performRaw appends it
// unchanged.
Call get(QByteArray path, QString message, bool appendBody = false) {
    Call c;
    c.pathAndQuery = std::move(path);
    c.failureMessage = std::move(message);
    c.appendBody = appendBody;
    return c;
}

// The body is written here, before any wait; createSale and processReturn catch the
// std::invalid_argument this can raise.
Call post(QByteArray path, const Json& body, QString message, bool appendBody) {
    Call c = get(std::move(path), std::move(message), appendBody);
    c.method = Method::Post;
    c.body = writeWireJson(body);
    return c;
}

// The co_return is never reached but makes this a coroutine: the exception is stored in the task
// and thrown at the await, not at the call.
QCoro::Task<Json> failWith(QString text) {
    throw FormatFailure(text);
    co_return Json();
}

} // namespace

ServerEvents* ServerEvents::instance() {
    // Made on first use and never deleted, so listeners need not care about the order of
    // destruction at exit.
    static ServerEvents* events = new ServerEvents;
    return events;
}

int ApiService::callsInFlight() {
    return g_inFlight;
}

ApiService::ApiService(ApiSettings settings, std::shared_ptr<SessionStore> store)
    : m_settings(std::move(settings)), m_store(std::move(store)) {}

QCoro::Task<std::optional<QString>> ApiService::getToken() {
    // Copied before the wait: a member coroutine keeps only the pointer to its object, which may
    // be gone when it resumes.
    auto store = m_store;
    co_return co_await store->readToken();
}

QCoro::Task<Json> ApiService::login(QString username, QString password) {
    auto settings = m_settings;
    auto store = m_store;
    Json body = Json::object();
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    Call call = post("/auth/login/", body, QStringLiteral("Ошибка авторизации"), false);
    // Signing in sends no Authorization header, so an old token in the store is not even read.
    call.withAuth = false;
    Json response = co_await perform(settings, store, std::move(call));

    const auto token = response.find("token");
    // A token that is missing, null or not text fails here, before anything has been stored.
    if (token == response.end() || !token->is_string()) {
        throw TypeFailure(QStringLiteral("TypeError: the sign-in answer has no text \"token\""));
    }
    co_await store->writeToken(QString::fromStdString(token->get<std::string>()));
    store->setUserName(username);

    // An absent or null name leaves the built-in default, while an empty text from the server
    // replaces it.
    QString company = settings.defaultCompanyName;
    const auto name = response.find("company_name");
    if (name != response.end() && !name->is_null()) {
        if (!name->is_string()) {
            throw TypeFailure(QStringLiteral("TypeError: the sign-in answer's \"company_name\" is not text"));
        }
        company = QString::fromStdString(name->get<std::string>());
    }
    store->setCompanyName(company);
    co_return response;
}

QCoro::Task<Json> ApiService::getStats() {
    // Not a coroutine itself: settings and store are copied into perform's parameters, so the task
    // does not depend on this object. The other plain operations do the same.
    return perform(m_settings, m_store, get("/cashier/stats/", QStringLiteral("Failed to load stats")));
}

QCoro::Task<Json> ApiService::getMetadata() {
    return perform(m_settings, m_store, get("/cashier/metadata/", QStringLiteral("Failed to load metadata")));
}

QCoro::Task<Json> ApiService::searchProduct(QString query) {
    return perform(
        m_settings, m_store,
        get("/cashier/products/search/?q=" + encodedQuery(query), QStringLiteral("Product not found")));
}

QCoro::Task<Json> ApiService::createSale(Json sale, QString idempotencyKey) {
    // Built before the first wait so that an unencodable body fails as a failure of this call.
    Call call;
    // Without the catch, the exception would leave this plain function at the call instead of
    // waiting in the task.
    try {
        call = post("/cashier/sales/create/", sale, QStringLiteral("Failed to create sale: "), true);
    } catch (const std::invalid_argument& e) {
        return failWith(QString::fromUtf8(e.what()));
    }
    call.idempotencyKey = idempotencyKey.toLatin1();
    return perform(m_settings, m_store, std::move(call));
}

QCoro::Task<RawAnswer> ApiService::getSalesBody() {
    return performRaw(m_settings, m_store, get("/cashier/sales/", QStringLiteral("Failed to load sales")));
}

QCoro::Task<> ApiService::streamSales(std::shared_ptr<BodyStream> to) {
    Call call = get("/cashier/sales/", QStringLiteral("Failed to load sales"));
    // The call shares ownership of the stream until the transfer ends. Its pieces are not held to
    // answerMaxBytes, unlike the whole body getSales keeps.
    call.stream = std::move(to);
    return streamed(m_settings, m_store, std::move(call));
}

QCoro::Task<Json> ApiService::getSales() {
    return perform(m_settings, m_store, get("/cashier/sales/", QStringLiteral("Failed to load sales")));
}

QCoro::Task<Json> ApiService::getSaleDetail(QString id) {
    return perform(m_settings, m_store,
                   get("/cashier/sales/" + QUrl::toPercentEncoding(id) + "/",
                       QStringLiteral("Failed to load sale detail: "), true));
}

QCoro::Task<Json> ApiService::getSaleReceipt(QString id) {
    return perform(m_settings, m_store,
                   get("/cashier/sales/" + QUrl::toPercentEncoding(id) + "/receipt/",
                       QStringLiteral("Failed to load receipt: "), true));
}

QCoro::Task<Json> ApiService::searchReturn(QString query) {
    return perform(m_settings, m_store,
                   get("/cashier/returns/search/?q=" + encodedQuery(query),
                       QStringLiteral("Sale not found or error: "), true));
}

QCoro::Task<Json> ApiService::processReturn(Json request, QString idempotencyKey) {
    Call call;
    try {
        call = post("/cashier/returns/process/", request, QStringLiteral("Failed to process return: "), true);
    } catch (const std::invalid_argument& e) {
        return failWith(QString::fromUtf8(e.what()));
    }
    // Set after post(), which leaves the key empty; an empty key sends no Idempotency-Key header.
    call.idempotencyKey = idempotencyKey.toLatin1();
    return perform(m_settings, m_store, std::move(call));
}

QCoro::Task<RawAnswer> ApiService::sendBooking(Booking kind, QByteArray body, QString idempotencyKey) {
    // Starts from get() because post() would write the JSON anew; a kept body must go out byte for
    // byte. Switching the method below also brings the JSON content type.
    Call call = kind == Booking::Sale
                    ? get("/cashier/sales/create/", QStringLiteral("Failed to create sale: "), true)
                    : get("/cashier/returns/process/", QStringLiteral("Failed to process return: "), true);
    call.method = Method::Post;
    call.body = std::move(body);
    call.idempotencyKey = idempotencyKey.toLatin1();
    return performRaw(m_settings, m_store, std::move(call));
}

} // namespace orvel
