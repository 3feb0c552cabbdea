/*
 * Accepts TLS connections on loopback, gathers bytes until one whole request is in, and then ends
 * the exchange with scripted pieces, with a relayed upstream answer, or with an abort that writes
 * nothing. The mode is picked per request from the member fields: pieces first, then the upstream
 * and its count of drops. The work runs from Qt signals on the event loop of the server's thread,
 * and relaying blocks that loop until the upstream replies. The constructor makes the certificates
 * before it listens, because each accepted socket loads them from their files.
 */
#include "dropping_server.h"

#include "certgen.h"

#include <QFile>
#include <QSslKey>
#include <QTimer>
#include <QUrl>

#include <httplib.h>

namespace orvel::testing {

namespace {

// Apart in time, so that the client meets them in separate reads.
void writePieces(QSslSocket* socket, QList<QByteArray> pieces) {
    if (pieces.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(pieces.takeFirst());
    socket->flush();
    // The socket is the timer's context, so pieces still waiting are dropped if the socket is
    // destroyed first. The lambda holds its own copy of the list, one shorter each time, and the
    // empty list ends the chain by closing.
    QTimer::singleShot(5, socket, [socket, pieces] { writePieces(socket, pieces); });
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether `data` holds a whole request: its headers and as many body bytes as they announce.
bool wholeRequest(const QByteArray& data) {
    const auto end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        return false;
    }
    // Stays 0 without a Content-Length, so a GET is whole at its blank line.
    qsizetype length = 0;
    for (const QByteArray& line : data.left(end).split('\n')) {
        if (line.trimmed().toLower().startsWith("content-length:")) {
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    // With the blank line found at offset 60 and a length of 7, the request is whole at 60 + 4 + 7
    // = 71 bytes.
    return data.size() >= end + 4 + length;
}

} // namespace

DroppingServer::DroppingServer() {
    const auto files = tls::makeCertificates(m_dir.path().toStdString());
    m_caFile = QString::fromStdString(files.caCert);
    m_certFile = QString::fromStdString(files.serverCert);
    m_keyFile = QString::fromStdString(files.serverKey);
    // Port 0 lets the system pick a free port, which baseUrl() then reads back.
    listen(QHostAddress::LocalHost, 0);
}

QString DroppingServer::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1/api").arg(serverPort());
}

void DroppingServer::incomingConnection(qintptr handle) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(QSslCertificate(readAll(m_certFile)));
    socket->setPrivateKey(QSslKey(readAll(m_keyFile), QSsl::Ec));
    // Shared because the lambda adds to the same bytes on each readyRead; it lives as long as the
    // connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (!wholeRequest(*buffer)) {
            return;
        }
        ++m_requests;
        if (!m_pieces.isEmpty()) {
            writePieces(socket, m_pieces);
            return;
        }
        if (!m_upstream.isEmpty()) {
            const QByteArray answer = pass(*buffer);
            // With drops at 2, the first two requests still reach the upstream but lose their
            // answers, and the third gets its answer back.
            if (m_drops <= 0) {
                socket->write(answer);
                socket->disconnectFromHost();
                return;
            }
            --m_drops;
        }
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void DroppingServer::forwardTo(const QString& upstreamBaseUrl, const QString& upstreamCaFile, int drops) {
    m_upstream = upstreamBaseUrl;
    m_upstreamCa = upstreamCaFile;
    m_drops = drops;
}

QByteArray DroppingServer::pass(const QByteArray& request) const {
    const auto end = request.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = request.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const std::string method = first.value(0).toStdString();
    const std::string target = first.value(1).toStdString();
    httplib::Headers headers;
    std::string contentType;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const auto colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const std::string value = line.mid(colon + 1).trimmed().toStdString();
        // Host, length and connection headers belong to the new connection, so httplib writes its
        // own. The content type is kept apart because Post() takes it as an argument.
        if (name == "authorization" || name == "idempotency-key") {
            headers.emplace(name.toStdString(), value);
        } else if (name == "content-type") {
            contentType = value;
        }
    }
    const QUrl up(m_upstream);
    httplib::SSLClient client(up.host().toStdString(), up.port());
    client.set_ca_cert_path(m_upstreamCa.toStdString().c_str());
    client.enable_server_certificate_verification(true);
    const std::string body = request.mid(end + 4).toStdString();
    // The client's path already starts with the upstream's /api.
    const auto res = method == "POST" ? client.Post(target.c_str(), headers, body, contentType.c_str())
                                      : client.Get(target.c_str(), headers);
    // An unreachable upstream becomes a 502, which uses up a drop like any other answer.
    if (!res) {
        return "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    // The length is counted anew from the body, since the upstream's own framing is gone once
    // httplib has read it.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(res->status) + " X\r\nContent-Type: " +
                     QByteArray::fromStdString(res->get_header_value("Content-Type")) +
                     "\r\nContent-Length: " + QByteArray::number(qsizetype(res->body.size())) +
                     "\r\nConnection: close\r\n\r\n";
    return out + QByteArray::fromStdString(res->body);
}

} // namespace orvel::testing
