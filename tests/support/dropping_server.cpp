#include "dropping_server.h"

#include "certgen.h"

#include <QFile>
#include <QSslKey>

namespace orvel::testing {

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether `data` holds a whole request: its headers and as many body bytes as they announce.
bool wholeRequest(const QByteArray& data)
{
    const auto end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        return false;
    }
    qsizetype length = 0;
    for (const QByteArray& line : data.left(end).split('\n')) {
        if (line.trimmed().toLower().startsWith("content-length:")) {
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return data.size() >= end + 4 + length;
}

} // namespace

DroppingServer::DroppingServer()
{
    const auto files = tls::makeCertificates(m_dir.path().toStdString());
    m_caFile = QString::fromStdString(files.caCert);
    m_certFile = QString::fromStdString(files.serverCert);
    m_keyFile = QString::fromStdString(files.serverKey);
    listen(QHostAddress::LocalHost, 0);
}

QString DroppingServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/api").arg(serverPort());
}

void DroppingServer::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(QSslCertificate(readAll(m_certFile)));
    socket->setPrivateKey(QSslKey(readAll(m_keyFile), QSsl::Ec));
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (wholeRequest(*buffer)) {
            ++m_requests;
            socket->abort();
            socket->deleteLater();
        }
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

} // namespace orvel::testing
