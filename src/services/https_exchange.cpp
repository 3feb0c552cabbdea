/*
 * Carries out one HTTP/1.1 request on a socket of its own and reports its end once through the
 * notifier. start() queues run(), which connects; sendRequest() writes once the connection is
 * ready, and arriving bytes pass through m_reader, which hands body bytes to deliver(). Timeouts,
 * errors, closes and complete answers all meet in finish(), where the first outcome wins and later
 * events are ignored. Results are to be read only after the notifier's done signal.
 */
#include "services/https_exchange.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace orvel {

namespace {

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isSafeFieldValue(const QByteArray& v) {
    for (const char c : v) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

// Threads for the exchanges, as many as the cores and at least two: a scanned code starts
// a dozen calls at once, and their TLS work would queue behind one another on one thread.
class TransportThreads {
public:
    // Only the user-interface thread starts exchanges.
    static QThread* next() {
        TransportThreads& p = pool();
        QThread* t = p.m_threads[p.m_next];
        // Round robin: with three threads the exchanges go to 0, 1, 2, then 0 again. The index has
        // no lock.
        p.m_next = (p.m_next + 1) % p.m_threads.size();
        return t;
    }

private:
    TransportThreads() {
        // One core still gives two threads, and sixteen give four.
        const int n = std::clamp(QThread::idealThreadCount(), 2, 4);
        for (int i = 0; i < n; ++i) {
            auto* t = new QThread;
            t->setObjectName(QStringLiteral("transport"));
            t->start();
            m_threads.append(t);
        }
        // While the application object still exists, which a running event loop uses.
        qAddPostRoutine([] {
            // The pool is looked up when the routine runs; doing so in the constructor would
            // re-enter the static still being built.
            for (QThread* t : std::as_const(pool().m_threads)) {
                t->quit();
                t->wait();
            }
        });
    }
    static TransportThreads& pool() {
        static TransportThreads p;
        return p;
    }
    QList<QThread*> m_threads;
    qsizetype m_next = 0;
};

} // namespace

HttpsExchange* HttpsExchange::start(Request request, ExchangeNotifier* notifier) {
    auto* e = new HttpsExchange(std::move(request), notifier);
    // A streamed exchange stays on the caller's thread, because its pieces are handed to the
    // caller's function directly.
    if (!e->m_request.stream) {
        e->moveToThread(TransportThreads::next());
    }
    // Queued, so run() executes on the exchange's own thread, and the caller holds the pointer
    // before anything can happen.
    QMetaObject::invokeMethod(e, &HttpsExchange::run, Qt::QueuedConnection);
    return e;
}

HttpsExchange::HttpsExchange(Request request, ExchangeNotifier* notifier)
    : m_request(std::move(request)), m_notifier(notifier),
      m_reader([this](const char* data, qsizetype size) { return deliver(data, size); }) {}

HttpsExchange::~HttpsExchange() {
    if (m_socket) {
        m_socket->abort();
    }
}

void HttpsExchange::run() {
    // Timer and socket are made here, not in the constructor, so that they belong to the thread
    // the exchange was moved to.
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(m_request.timeoutMs);
    // Limits silence, not the whole call: with 30 s allowed, a 90 s download passes if something
    // moves every few seconds.
    connect(m_idle, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
    for (const auto& [name, value] : m_request.headers) {
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isTokenChar) ||
            !isSafeFieldValue(value)) {
            // A line break in a value would start a header, or a request, of someone else's.
            finish(Outcome::Unreachable,
                   QStringLiteral("The request was not sent: its header \"%1\" holds a line break")
                       .arg(QString::fromLatin1(name)));
            return;
        }
    }
    m_socket = new QSslSocket(this);
    m_socket->setSslConfiguration(m_request.tls);
    const auto moved = [this] {
        // Signals still arrive while a finished socket closes; they must not start the timer
        // again.
        if (m_outcome == Outcome::Pending) {
            m_idle->start();
        }
    };
    connect(m_socket, &QSslSocket::connected, this, [this, moved] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        moved();
        // Over https this signal comes before the handshake, so the request waits for encrypted
        // instead.
        if (m_request.url.scheme() != QLatin1String("https")) {
            sendRequest();
        }
    });
    connect(m_socket, &QSslSocket::encrypted, this, [this, moved] {
        moved();
        sendRequest();
    });
    // Outgoing bytes count as progress too, so a slow upload does not time out while it moves.
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, moved);
    connect(m_socket, &QSslSocket::bytesWritten, this, moved);
    connect(m_socket, &QSslSocket::readyRead, this, &HttpsExchange::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &HttpsExchange::onClosed);
    connect(m_socket, &QSslSocket::errorOccurred, this, &HttpsExchange::onError);

    const QString host = m_request.url.host();
    m_idle->start();
    if (m_request.url.scheme() == QLatin1String("https")) {
        m_socket->connectToHostEncrypted(host, quint16(m_request.url.port(443)));
    } else {
        m_socket->connectToHost(host, quint16(m_request.url.port(80)));
    }
}

void HttpsExchange::sendRequest() {
    // The request is written at most once, and not after the exchange has ended.
    if (m_outcome != Outcome::Pending || m_written) {
        return;
    }
    const QUrl& url = m_request.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // A URL without a path still needs one in the request line: "?q=1" becomes "/?q=1".
    if (!target.startsWith('/')) {
        target.prepend('/');
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 address without brackets; the Host header needs them to tell its colons
    // from the port's, as in "[::1]:8443".
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    // The port is named only when it is not the scheme's default: 8443 is added, an explicit 443
    // over https is not.
    if (url.port(defaultPort) != defaultPort) {
        host += ':' + QByteArray::number(url.port());
    }
    QByteArray out;
    out.reserve(256 + m_request.body.size());
    out += m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : m_request.headers) {
        out += name + ": " + value + "\r\n";
    }
    // An empty POST says "Content-Length: 0", so the server does not have to guess whether a body
    // follows; a GET without a body has no such line.
    if (!m_request.body.isEmpty() || m_request.method == "POST") {
        out += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    out += m_request.body;
    // Set before the write: from here on a lost connection is Closed, not Unreachable, as the
    // server may have received the request.
    m_written = true;
    m_socket->write(out);
}

void HttpsExchange::onReadyRead() {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    const QByteArray got = m_socket->readAll();
    if (got.isEmpty()) {
        return;
    }
    m_idle->start();
    // feed() calls deliver() before it returns, so m_tooLarge already tells whether the size limit
    // or the stream's own refusal stopped the reading.
    switch (m_reader.feed(got)) {
    case HttpAnswerReader::State::Reading:
        break;
    case HttpAnswerReader::State::Done:
        finish(Outcome::Answered);
        break;
    case HttpAnswerReader::State::Stopped:
        if (m_tooLarge) {
            finish(Outcome::Malformed, QStringLiteral("The server's answer is larger than %1 MB")
                                           .arg(m_request.maxBodyBytes / (1024 * 1024)));
        } else {
            finish(Outcome::Stopped);
        }
        break;
    case HttpAnswerReader::State::Malformed:
        finish(Outcome::Malformed, QStringLiteral("The server's answer is not valid HTTP"));
        break;
    }
}

void HttpsExchange::onClosed() {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    onReadyRead(); // what came with the close
    if (m_outcome != Outcome::Pending) {
        return;
    }
    // A body without a stated length ends with the connection, so the reader decides whether the
    // close completed the answer.
    if (m_reader.closed() == HttpAnswerReader::State::Done) {
        finish(Outcome::Answered);
    } else if (!m_written) {
        finish(Outcome::Unreachable, m_socket->errorString());
    } else if (!m_reader.begun()) {
        finish(Outcome::Closed, QStringLiteral("Connection closed before the server answered; the "
                                               "request was not sent again"));
    } else {
        finish(Outcome::Closed, QStringLiteral("Connection closed before the whole answer arrived"));
    }
}

void HttpsExchange::onError() {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    const auto error = m_socket->error();
    // The server closing is the usual end after "Connection: close", so it is judged as a close.
    // The disconnected signal that follows finds the outcome settled.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    QString text = m_socket->errorString();
    if (error == QAbstractSocket::SslHandshakeFailedError) {
        text = QStringLiteral("SSL handshake failed: %1").arg(text);
    } else if (error == QAbstractSocket::HostNotFoundError) {
        text = QStringLiteral("Host %1 not found").arg(m_request.url.host());
    }
    finish(m_written ? Outcome::Closed : Outcome::Unreachable, text);
}

bool HttpsExchange::deliver(const char* data, qsizetype size) {
    if (m_request.stream && m_reader.status() == 200) {
        // Only a 200 body is streamed, without a size limit; an error body is collected below so
        // its text can be shown.
        return m_request.stream(QByteArray(data, size));
    }
    // Checked before appending, so the kept body never passes the limit; one of exactly
    // maxBodyBytes is accepted.
    if (m_body.size() + size > m_request.maxBodyBytes) {
        m_tooLarge = true;
        return false;
    }
    m_body.append(data, size);
    return true;
}

void HttpsExchange::finish(Outcome outcome, const QString& text) {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    // Set before the socket is touched: abort() can emit disconnected at once, and onClosed() must
    // then find the exchange already ended.
    m_outcome = outcome;
    m_errorText = text;
    m_idle->stop();
    // There is no socket yet when run() refuses a header.
    if (m_socket) {
        if (outcome == Outcome::Answered) {
            // Read at the end because TLS 1.3 sends tickets after the handshake, and before the
            // connection is closed.
            m_ticket = m_socket->sslConfiguration().sessionTicket();
            m_socket->disconnectFromHost();
        } else {
            m_socket->abort();
        }
    }
    // Queued even within one thread: the caller resumes from its event loop with all results set,
    // not in the middle of a socket's signal.
    QMetaObject::invokeMethod(m_notifier, &ExchangeNotifier::done, Qt::QueuedConnection);
}

} // namespace orvel
