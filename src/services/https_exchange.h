#pragma once

#include "core/http_answer_reader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <utility>

class QSslSocket;
class QTimer;

namespace orvel {

// Lives on the thread that started an exchange and says there that it has ended.
class ExchangeNotifier final : public QObject {
    Q_OBJECT
signals:
    void done();
};

// One HTTP/1.1 request and its answer, on a connection opened for it and closed after it.
// Qt's network manager keeps a TLS context per connection object and offers its one saved
// session to each connection it makes, and a TLS 1.3 session resumes once: so its later
// calls each made a full key exchange. A socket of its own per call resumes from the
// latest ticket every time. The request is written once; nothing here ever sends it again.
//
// An exchange without a stream runs on a transport thread, as Qt's manager did, so that
// many calls at once share the cores and the screen's thread stays free; a stream's
// receiver is called on the thread that started it.
class HttpsExchange final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Pending,
        Answered,    // a whole answer arrived
        Unreachable, // no connection, or its TLS handshake failed: nothing was sent
        Closed,      // the connection ended before the whole answer
        TimedOut,    // nothing moved for the time-out
        Stopped,     // the body's receiver asked to stop
        Malformed,   // what came back is not an HTTP answer
    };
    struct Request {
        QByteArray method;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers; // besides Host, Content-Length, Connection
        QByteArray body;
        QSslConfiguration tls;
        int timeoutMs = 30000;
        qsizetype maxBodyBytes = qsizetype(64) * 1024 * 1024; // of a body kept whole
        // Takes a 200 answer's body piece by piece as it arrives, instead of body(); false
        // stops the transfer.
        std::function<bool(const QByteArray&)> stream;
    };

    // Starts the exchange; `notifier`, which must outlive it, says when it has ended.
    // Delete it with deleteLater(): it may live on another thread.
    static HttpsExchange* start(Request request, ExchangeNotifier* notifier);
    ~HttpsExchange() override;

    Outcome outcome() const { return m_outcome; }
    QString errorText() const { return m_errorText; }
    // Whether any of the request was handed to the connection: if not, the server surely
    // lacks it.
    bool requestWritten() const { return m_written; }
    int status() const { return m_reader.status(); }
    QByteArray header(const QByteArray& lowerCaseName) const { return m_reader.field(lowerCaseName); }
    const QByteArray& body() const { return m_body; }
    // The TLS session to resume on the next connection to the same server; empty if none.
    QByteArray sessionTicket() const { return m_ticket; }

private:
    HttpsExchange(Request request, ExchangeNotifier* notifier);
    void run();
    void sendRequest();
    void onReadyRead();
    void onClosed();
    void onError();
    bool deliver(const char* data, qsizetype size);
    void finish(Outcome outcome, const QString& text = {});

    Request m_request;
    ExchangeNotifier* m_notifier;
    QSslSocket* m_socket = nullptr;
    QTimer* m_idle = nullptr;
    HttpAnswerReader m_reader;
    Outcome m_outcome = Outcome::Pending;
    QString m_errorText;
    bool m_written = false;
    bool m_tooLarge = false;
    QByteArray m_body;
    QByteArray m_ticket;
};

} // namespace orvel
