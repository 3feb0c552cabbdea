#include "services/api_service.h"

#include "core/answer.h"
#include "core/charset.h"
#include "core/failure.h"
#include "core/wire_json.h"
#include "services/session_store.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSslConfiguration>

#include <cstring>
#include <memory>

namespace orvel {

namespace {

enum class Method { Get, Post };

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

// A request body Qt cannot rewind. Qt sends a request again by itself when its connection
// closes before the answer, POST included; with a body it cannot rewind (and may not copy)
// it gives up instead, so one call reaches the server at most once.
class OnceDevice final : public QIODevice {
public:
    explicit OnceDevice(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_pos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = std::min(max, qint64(m_data.size()) - m_pos);
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

// The upload of a call without a body. Qt cannot rewind it either (reset() fails), so a lost
// answer is not re-sent; unlike a sequential device its size is known up front, so Qt's
// network thread never asks this thread for data it does not have, a round trip that a
// busy user-interface thread stretches when many calls start at once.
class NoBodyDevice final : public QIODevice {
public:
    NoBodyDevice() { open(QIODevice::ReadOnly); }
    bool reset() override { return false; }
    qint64 size() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return 0; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

QByteArray encodedQuery(const QString& q) {
    return QUrl::toPercentEncoding(q);
}

QString decodeOrThrow(const QByteArray& body, const QByteArray& contentType) {
    const auto text = decodeBody(body, charsetFor(contentType));
    if (!text) {
        throw FormatFailure(
            QStringLiteral("FormatException: the server's answer is not valid text in its encoding"));
    }
    return *text;
}

bool isTransportError(QNetworkReply::NetworkError e) {
    // Connection, TLS and proxy errors; the HTTP status errors start at 201.
    return e != QNetworkReply::NoError && static_cast<int>(e) < 200;
}

// Failures that end a call before a byte of its request is written. The transport never
// sends a call twice, so these come from its only attempt.
bool mayHaveArrived(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return false;
    default:
        return true;
    }
}

// The latest TLS session ticket per server and trust: a new connection resumes the session
// in one round trip instead of a full key exchange. The trust is part of the key, because a
// resumed session is not verified again.
QHash<QByteArray, QByteArray>& sessionTickets() {
    static QHash<QByteArray, QByteArray> tickets;
    return tickets;
}

// Managers kept between calls, so a call neither starts nor stops a thread nor sets up
// TLS from scratch; each call still gets a connection of its own (see perform). A manager
// keeps a finished call's connection object (not its socket), and its TLS context, and
// gives it, with the TLS settings it was made with, to its next call to the same server:
// so managers are kept per server and trust. Only the user-interface thread makes calls.
// The managers go while the application object still exists: their threads close what is
// still open, and that needs it.
class Transport {
public:
    static QNetworkAccessManager* take(const QByteArray& trust) {
        auto& idle = pool()[trust];
        while (!idle.isEmpty()) {
            if (QPointer<QNetworkAccessManager> m = idle.takeLast()) {
                return m;
            }
        }
        if (!holder()) {
            holder() = new QObject;
            qAddPostRoutine([] {
                delete holder();
                holder() = nullptr;
            });
        }
        auto* m = new QNetworkAccessManager(holder());
        m->setProperty(kRetire, QVariant::fromValue(QDeadlineTimer(kLifetimeMs)));
        return m;
    }
    static void giveBack(const QByteArray& trust, QNetworkAccessManager* m, bool madeWithTicket) {
        // As many as a scanned code's searches have in flight (twelve for 13 digits), and
        // some: a manager let go waits for its thread to end on the user-interface thread,
        // which held up the answer that puts a scan in the cart. More are let go, and so
        // is an old one, whose kept TLS context would offer an old session ticket.
        // So is one whose call went without a ticket that has come since: its thread reuses
        // that call's connection object, with no ticket, until a timer there ends it, which
        // a busy machine delays past the next call.
        auto& idle = pool()[trust];
        const bool letGo = m->property(kRetire).value<QDeadlineTimer>().hasExpired() ||
                           (!madeWithTicket && sessionTickets().contains(trust));
        if (idle.size() < 16 && !letGo) {
            idle.append(m);
        } else {
            m->deleteLater();
        }
    }

private:
    static constexpr const char* kRetire = "orvelRetireAt";
    static constexpr qint64 kLifetimeMs = 10 * 60 * 1000;
    static QObject*& holder() {
        static QObject* h = nullptr;
        return h;
    }
    static QHash<QByteArray, QList<QPointer<QNetworkAccessManager>>>& pool() {
        static QHash<QByteArray, QList<QPointer<QNetworkAccessManager>>> idle;
        return idle;
    }
};

int g_inFlight = 0; // only the user-interface thread makes calls

// One request on a fresh connection; resumes only with values it owns, so it
// may outlive the ApiService and the screen that started it.
QCoro::Task<RawAnswer> performRaw(ApiSettings settings, std::shared_ptr<SessionStore> store, Call call) {
    ++g_inFlight;
    const auto settled = qScopeGuard([] { --g_inFlight; });
    std::optional<QString> token;
    if (call.withAuth) {
        token = co_await store->readToken();
    }

    QSslConfiguration tls = co_await settings.tlsConfiguration();
    const QByteArray trust = settings.baseUrl.authority().toUtf8() + '\n' + settings.extraCaFile.toUtf8();
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    // Shared, a TLS context would offer its first connection's session, taken before the
    // server's ticket came, which cannot resume.
    tls.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    // A context offers the ticket it was made with, and OpenSSL resumes a TLS 1.3 session
    // once: so a kept connection object resumes its first call and makes a full key exchange
    // for the later ones. A new connection object and context for each call would resume
    // every call, but costs the client more than the key exchange saves (bench_desk). Only
    // a connection object made with a ticket is kept; a manager made before the first
    // ticket is let go (see Transport::giveBack).
    int keepSeconds = 0;
    if (const auto it = sessionTickets().constFind(trust); it != sessionTickets().cend()) {
        tls.setSessionTicket(*it);
        keepSeconds = 60;
    }

    const QByteArray url = settings.baseUrl.toEncoded() + call.pathAndQuery;
    QNetworkRequest request(QUrl::fromEncoded(url, QUrl::StrictMode));
    // Only 200 counts, so a redirect is an answer, not something to follow.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The connection is opened for this call and closed after its answer: HTTP/2 would
    // share one, and a kept-alive one would carry the manager's next call.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, keepSeconds);
    request.setRawHeader("Connection", "close");
    // Nothing one call receives travels with another.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setSslConfiguration(tls);
    if (call.withAuth) {
        request.setRawHeader("Authorization",
                             QByteArray("Token ") + (token ? token->toUtf8() : QByteArray("null")));
    }
    if (call.method == Method::Post) {
        request.setRawHeader("Content-Type", "application/json");
    }
    if (!call.idempotencyKey.isEmpty()) {
        request.setRawHeader("Idempotency-Key", call.idempotencyKey);
    }
    // Without both, Qt copies the body into a buffer of its own and sends it again.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, call.body.size());
    request.setTransferTimeout(settings.transferTimeoutMs);

    const std::unique_ptr<QIODevice> upload =
        call.body.isEmpty() ? std::unique_ptr<QIODevice>(std::make_unique<NoBodyDevice>())
                            : std::unique_ptr<QIODevice>(std::make_unique<OnceDevice>(call.body));
    QPointer<QNetworkAccessManager> manager = Transport::take(trust);
    QPointer<QNetworkReply> reply =
        manager->sendCustomRequest(request, call.method == Method::Post ? "POST" : "GET", upload.get());
    // The reply is the manager's child: whichever goes first, nothing is deleted twice.
    const auto dispose = qScopeGuard([&] {
        delete reply.data();
        if (manager) {
            Transport::giveBack(trust, manager, keepSeconds > 0);
        }
    });
    bool begun = false;
    const auto handOn = [stream = call.stream, &begun](QNetworkReply* r) {
        if (!begun) {
            begun = true;
            stream->begin(charsetFor(r->rawHeader("Content-Type")));
        }
        const QByteArray piece = r->readAll();
        if (!piece.isEmpty() && !stream->piece(piece)) {
            // Not from inside the reply's own signal: aborting finishes it, and that may
            // resume this call and delete the reply.
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    if (call.stream) {
        // Only a 200 answer's body is handed on; any other stays for the failure's text.
        QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [r = reply.data(), &handOn] {
            if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
                handOn(r);
            }
        });
    }
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply) {
        throw TransportFailure(QStringLiteral("the application is closing"));
    }
    if (const QByteArray ticket = reply->sslConfiguration().sessionTicket(); !ticket.isEmpty()) {
        sessionTickets().insert(trust, ticket);
    }

    if (reply->error() == QNetworkReply::ContentReSendError) {
        throw TransportFailure(
            QStringLiteral("Connection closed before the server answered; the request was not "
                           "sent again"));
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        throw TransportFailure(QStringLiteral("No answer from the server within %1 s")
                                   .arg(settings.transferTimeoutMs / 1000.0, 0, 'g', 3));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error())) {
        throw TransportFailure(reply->errorString(), mayHaveArrived(reply->error()));
    }
    if (status.toInt() == 200) {
        emit ServerEvents::instance()->answered();
    }
    if (call.stream && status.toInt() == 200) {
        handOn(reply.data());
        co_return RawAnswer{};
    }
    const QByteArray body = reply->readAll();
    const QByteArray contentType = reply->rawHeader("Content-Type");
    if (status.toInt() != 200) {
        QString message = call.failureMessage;
        if (call.appendBody) {
            message += decodeOrThrow(body, contentType);
        }
        throw StatusFailure(message, status.toInt());
    }
    co_return RawAnswer{body, charsetFor(contentType)};
}

QCoro::Task<Json> perform(ApiSettings settings, std::shared_ptr<SessionStore> store, Call call) {
    const RawAnswer answer = co_await performRaw(std::move(settings), std::move(store), std::move(call));
    co_return parseAnswer(answer.body, answer.charset);
}

QCoro::Task<> streamed(ApiSettings settings, std::shared_ptr<SessionStore> store, Call call) {
    co_await performRaw(std::move(settings), std::move(store), std::move(call));
}

Call get(QByteArray path, QString message, bool appendBody = false) {
    Call c;
    c.pathAndQuery = std::move(path);
    c.failureMessage = std::move(message);
    c.appendBody = appendBody;
    return c;
}

Call post(QByteArray path, const Json& body, QString message, bool appendBody) {
    Call c = get(std::move(path), std::move(message), appendBody);
    c.method = Method::Post;
    c.body = writeWireJson(body);
    return c;
}

QCoro::Task<Json> failWith(QString text) {
    throw FormatFailure(text);
    co_return Json();
}

} // namespace

ServerEvents* ServerEvents::instance() {
    static ServerEvents* events = new ServerEvents;
    return events;
}

int ApiService::callsInFlight() {
    return g_inFlight;
}

ApiService::ApiService(ApiSettings settings, std::shared_ptr<SessionStore> store)
    : m_settings(std::move(settings)), m_store(std::move(store)) {}

QCoro::Task<std::optional<QString>> ApiService::getToken() {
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
    call.withAuth = false;
    Json response = co_await perform(settings, store, std::move(call));

    const auto token = response.find("token");
    if (token == response.end() || !token->is_string()) {
        throw TypeFailure(QStringLiteral("TypeError: the sign-in answer has no text \"token\""));
    }
    co_await store->writeToken(QString::fromStdString(token->get<std::string>()));
    store->setUserName(username);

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
    call.idempotencyKey = idempotencyKey.toLatin1();
    return perform(m_settings, m_store, std::move(call));
}

QCoro::Task<RawAnswer> ApiService::sendBooking(Booking kind, QByteArray body, QString idempotencyKey) {
    Call call = kind == Booking::Sale
                    ? get("/cashier/sales/create/", QStringLiteral("Failed to create sale: "), true)
                    : get("/cashier/returns/process/", QStringLiteral("Failed to process return: "), true);
    call.method = Method::Post;
    call.body = std::move(body);
    call.idempotencyKey = idempotencyKey.toLatin1();
    return performRaw(m_settings, m_store, std::move(call));
}

} // namespace orvel
