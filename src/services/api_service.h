#pragma once

#include "core/charset.h"
#include "core/json.h"
#include "services/api_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvel {

class SessionStore;

// A successful answer's body, checked for its status and not yet decoded.
struct RawAnswer {
    QByteArray body;
    BodyCharset charset = BodyCharset::Utf8;
};

// Where a streamed answer's body goes while it arrives: `begin` once with its encoding,
// then each piece in order. A piece returning false stops the transfer.
struct BodyStream {
    std::function<void(BodyCharset)> begin;
    std::function<bool(QByteArray)> piece;
};

// Says that the server has just answered a call of this process with 200. Emitted from
// inside the call, before its caller resumes: a listener only takes note.
class ServerEvents final : public QObject {
    Q_OBJECT
public:
    static ServerEvents* instance();
signals:
    void answered();
};

// The back office's only client. Holds nothing but its settings: the token is
// read from the session store at the start of every call. Each operation
// returns the decoded JSON object or throws a Failure (core/failure.h).
// Operations may outlive the ApiService object that started them.
class ApiService final {
public:
    ApiService(ApiSettings settings, std::shared_ptr<SessionStore> store);

    QCoro::Task<std::optional<QString>> getToken();

    QCoro::Task<Json> login(QString username, QString password);
    QCoro::Task<Json> getStats();
    QCoro::Task<Json> getMetadata();
    QCoro::Task<Json> searchProduct(QString query);
    // A sale or return with a key is booked once however often it is sent: a repeat after
    // a lost answer gets the first answer back.
    QCoro::Task<Json> createSale(Json sale, QString idempotencyKey = {});
    QCoro::Task<Json> getSales();
    // The same call, its answer left as bytes for a reader that walks it record by record.
    QCoro::Task<RawAnswer> getSalesBody();
    // The same call, a successful answer's body handed on as it arrives; ends when the
    // last piece was handed on, or throws as the other calls do (also after some pieces).
    QCoro::Task<> streamSales(std::shared_ptr<BodyStream> to);
    QCoro::Task<Json> getSaleDetail(QString id);
    QCoro::Task<Json> getSaleReceipt(QString id);
    QCoro::Task<Json> searchReturn(QString query);
    QCoro::Task<Json> processReturn(Json request, QString idempotencyKey = {});
    // A sale or return whose body was written earlier (and kept), sent exactly as it is.
    enum class Booking { Sale, Return };
    QCoro::Task<RawAnswer> sendBooking(Booking kind, QByteArray body, QString idempotencyKey);

    const ApiSettings& settings() const { return m_settings; }

    // Calls of this process that have not come back yet, answered or failed. The caller of a
    // call resumes within the same event in which it leaves this count.
    static int callsInFlight();

private:
    ApiSettings m_settings;
    std::shared_ptr<SessionStore> m_store;
};

} // namespace orvel
