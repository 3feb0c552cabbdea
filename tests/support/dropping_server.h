#pragma once

#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

namespace orvel::testing {

// An HTTPS server that reads each request whole and then closes its connection without a
// byte of answer: what a client sees when a proxy resets the line after the server booked.
class DroppingServer final : public QTcpServer {
    Q_OBJECT
public:
    DroppingServer();
    QString baseUrl() const; // https://127.0.0.1:PORT/api
    QString caFile() const { return m_caFile; }
    int requestCount() const { return m_requests; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    QTemporaryDir m_dir;
    QString m_caFile;
    QString m_certFile;
    QString m_keyFile;
    int m_requests = 0;
};

} // namespace orvel::testing
