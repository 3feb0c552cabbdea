#include "services/https_exchange.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>

namespace orvel {

namespace {

// An answer's status line and fields; more is not an answer from a back office.
constexpr qsizetype kMaxHead = 64 * 1024;

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isSafeFieldValue(const QByteArray& v) {
    for (const char c : v) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

// Plain decimal digits only: "0x55", "+5" and " 5" are not lengths.
std::optional<qint64> decimalLength(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 15) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<qint64> chunkLength(QByteArray line) {
    if (const qsizetype semi = line.indexOf(';'); semi >= 0) {
        line.truncate(semi); // chunk extensions carry nothing for us
    }
    line = line.trimmed();
    if (line.isEmpty() || line.size() > 12) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const char c : line) {
        const int d = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
        if (d < 0) {
            return std::nullopt;
        }
        n = n * 16 + d;
    }
    return n;
}

} // namespace

// Threads for the exchanges, as many as the cores and at least two: a scanned code starts
// a dozen calls at once, and their TLS work would queue behind one another on one thread.
class TransportThreads {
public:
    // Only the user-interface thread starts exchanges.
    static QThread* next() {
        TransportThreads& p = pool();
        QThread* t = p.m_threads[p.m_next];
        p.m_next = (p.m_next + 1) % p.m_threads.size();
        return t;
    }

private:
    TransportThreads() {
        const int n = std::clamp(QThread::idealThreadCount(), 2, 4);
        for (int i = 0; i < n; ++i) {
            auto* t = new QThread;
            t->setObjectName(QStringLiteral("transport"));
            t->start();
            m_threads.append(t);
        }
        // Before the application object goes: a thread's exchanges still open need it.
        qAddPostRoutine([] {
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

HttpsExchange* HttpsExchange::start(Request request, ExchangeNotifier* notifier) {
    auto* e = new HttpsExchange(std::move(request), notifier);
    if (!e->m_request.stream) {
        e->moveToThread(TransportThreads::next());
    }
    QMetaObject::invokeMethod(e, &HttpsExchange::run, Qt::QueuedConnection);
    return e;
}

HttpsExchange::HttpsExchange(Request request, ExchangeNotifier* notifier)
    : m_request(std::move(request)), m_notifier(notifier) {}

HttpsExchange::~HttpsExchange() {
    if (m_socket) {
        m_socket->abort();
    }
}

void HttpsExchange::run() {
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(m_request.timeoutMs);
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
        if (m_outcome == Outcome::Pending) {
            m_idle->start();
        }
    };
    connect(m_socket, &QSslSocket::connected, this, [this, moved] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        moved();
        if (m_request.url.scheme() != QLatin1String("https")) {
            sendRequest();
        }
    });
    connect(m_socket, &QSslSocket::encrypted, this, [this, moved] {
        moved();
        sendRequest();
    });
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

QByteArray HttpsExchange::header(const QByteArray& lowerCaseName) const {
    for (const auto& [name, value] : m_fields) {
        if (name == lowerCaseName) {
            return value;
        }
    }
    return {};
}

void HttpsExchange::sendRequest() {
    if (m_outcome != Outcome::Pending || m_written) {
        return;
    }
    const QUrl& url = m_request.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) {
        target.prepend('/');
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort) {
        host += ':' + QByteArray::number(url.port());
    }
    QByteArray out;
    out.reserve(256 + m_request.body.size());
    out += m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : m_request.headers) {
        out += name + ": " + value + "\r\n";
    }
    if (!m_request.body.isEmpty() || m_request.method == "POST") {
        out += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    out += m_request.body;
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
    m_anyAnswer = true;
    m_in += got;
    if (parse() && m_stage == Stage::Done) {
        m_ticket = m_socket->sslConfiguration().sessionTicket();
        finish(Outcome::Answered);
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
    if (m_stage == Stage::UntilClose) {
        m_ticket = m_socket->sslConfiguration().sessionTicket();
        finish(Outcome::Answered);
    } else if (!m_written) {
        finish(Outcome::Unreachable, m_socket->errorString());
    } else if (!m_anyAnswer) {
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

bool HttpsExchange::takeLine(QByteArray& line) {
    const qsizetype end = m_in.indexOf('\n', m_pos);
    if (end < 0) {
        if (m_in.size() - m_pos > kMaxHead) {
            finish(Outcome::Malformed, QStringLiteral("The server's answer is not valid HTTP"));
        }
        return false;
    }
    qsizetype stop = end;
    if (stop > m_pos && m_in.at(stop - 1) == '\r') {
        --stop;
    }
    line = m_in.mid(m_pos, stop - m_pos);
    m_pos = end + 1;
    return true;
}

bool HttpsExchange::parse() {
    while (m_outcome == Outcome::Pending && m_stage != Stage::Done) {
        const Step step = parseStep();
        if (step == Step::Failed) {
            return false;
        }
        if (step == Step::NeedMore) {
            break;
        }
    }
    m_in.remove(0, m_pos);
    m_pos = 0;
    return m_outcome == Outcome::Pending;
}

HttpsExchange::Step HttpsExchange::parseStep() {
    const auto malformed = [this] {
        finish(Outcome::Malformed, QStringLiteral("The server's answer is not valid HTTP"));
        return Step::Failed;
    };
    const auto line = [this](QByteArray& out) {
        if (takeLine(out)) {
            return Step::Next;
        }
        return m_outcome == Outcome::Pending ? Step::NeedMore : Step::Failed;
    };
    QByteArray text;
    switch (m_stage) {
    case Stage::Head:
    case Stage::Fields: {
        const qsizetype before = m_pos;
        if (const Step s = line(text); s != Step::Next) {
            return s;
        }
        m_headBytes += m_pos - before;
        if (m_headBytes > kMaxHead) {
            return malformed();
        }
        if (m_stage == Stage::Head) {
            // "HTTP/1.1 200 OK"; the reason may be empty or missing.
            if (text.size() < 12 || !text.startsWith("HTTP/1.") || text.at(8) != ' ') {
                return malformed();
            }
            const auto code = decimalLength(text.mid(9, 3));
            if (!code || *code < 100 || *code > 599 || (text.size() > 12 && text.at(12) != ' ')) {
                return malformed();
            }
            m_status = int(*code);
            m_fields.clear();
            m_stage = Stage::Fields;
        } else if (text.isEmpty()) {
            return endOfHead() ? Step::Next : Step::Failed;
        } else {
            const qsizetype colon = text.indexOf(':');
            if (colon <= 0) {
                return malformed();
            }
            m_fields.append({text.left(colon).trimmed().toLower(), text.mid(colon + 1).trimmed()});
        }
        return Step::Next;
    }
    case Stage::Length:
    case Stage::ChunkData: {
        const qint64 n = std::min<qint64>(m_left, m_in.size() - m_pos);
        if (n > 0 && !deliver(m_in.constData() + m_pos, n)) {
            return Step::Failed;
        }
        m_pos += n;
        m_left -= n;
        if (m_left > 0) {
            return Step::NeedMore;
        }
        m_stage = m_stage == Stage::Length ? Stage::Done : Stage::ChunkEnd;
        return Step::Next;
    }
    case Stage::ChunkSize: {
        if (const Step s = line(text); s != Step::Next) {
            return s;
        }
        const auto size = chunkLength(text);
        if (!size) {
            return malformed();
        }
        m_left = *size;
        m_stage = m_left == 0 ? Stage::Trailer : Stage::ChunkData;
        return Step::Next;
    }
    case Stage::ChunkEnd:
    case Stage::Trailer:
        if (const Step s = line(text); s != Step::Next) {
            return s;
        }
        if (m_stage == Stage::ChunkEnd) {
            if (!text.isEmpty()) {
                return malformed();
            }
            m_stage = Stage::ChunkSize;
        } else if (text.isEmpty()) {
            m_stage = Stage::Done;
        }
        return Step::Next;
    case Stage::UntilClose:
        if (m_in.size() > m_pos && !deliver(m_in.constData() + m_pos, m_in.size() - m_pos)) {
            return Step::Failed;
        }
        m_pos = m_in.size();
        return Step::NeedMore;
    case Stage::Done:
        break;
    }
    return Step::NeedMore;
}

// The fields are read: picks how the body is framed.
bool HttpsExchange::endOfHead() {
    if (m_status < 200) {
        // "100 Continue" and the like come before the answer.
        m_stage = Stage::Head;
        m_headBytes = 0;
        return true;
    }
    if (m_status == 204 || m_status == 304) {
        m_stage = Stage::Done;
        return true;
    }
    QList<QByteArray> lengths;
    bool chunked = false;
    bool encoded = false;
    for (const auto& [name, value] : m_fields) {
        if (name == "transfer-encoding") {
            encoded = true;
            chunked = value.toLower().split(',').constLast().trimmed() == "chunked";
        } else if (name == "content-length") {
            lengths.append(value);
        }
    }
    if (encoded) {
        m_stage = chunked ? Stage::ChunkSize : Stage::UntilClose;
        return true;
    }
    if (lengths.isEmpty()) {
        m_stage = Stage::UntilClose;
        return true;
    }
    const auto length = decimalLength(lengths.first());
    if (!length || std::any_of(lengths.cbegin(), lengths.cend(),
                               [&](const QByteArray& l) { return l != lengths.first(); })) {
        finish(Outcome::Malformed, QStringLiteral("The server's answer is not valid HTTP"));
        return false;
    }
    m_left = *length;
    m_stage = m_left == 0 ? Stage::Done : Stage::Length;
    return true;
}

bool HttpsExchange::deliver(const char* data, qsizetype size) {
    if (m_request.stream && m_status == 200) {
        if (!m_request.stream(QByteArray(data, size))) {
            finish(Outcome::Stopped);
            return false;
        }
        return true;
    }
    m_body.append(data, size);
    return true;
}

void HttpsExchange::finish(Outcome outcome, const QString& text) {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    m_outcome = outcome;
    m_errorText = text;
    m_idle->stop();
    if (m_socket) {
        if (outcome == Outcome::Answered) {
            m_socket->disconnectFromHost();
        } else {
            m_socket->abort();
        }
    }
    QMetaObject::invokeMethod(m_notifier, &ExchangeNotifier::done, Qt::QueuedConnection);
}

} // namespace orvel
