#pragma once

#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

namespace orvel::testing {

// An HTTPS server that reads each request whole and then closes its connection without a
// byte of answer: what a client sees when a proxy resets the line after the server booked.
// Given an upstream, it is that proxy: it passes each request on, waits for the answer,
// and drops the first `drops` answers before passing the rest back.
class DroppingServer final : public QTcpServer {
    Q_OBJECT
public:
    DroppingServer();
    void forwardTo(const QString& upstreamBaseUrl, const QString& upstreamCaFile, int drops);
    // Answers every request with these bytes, written one piece at a time, and then closes.
    void answerWith(QList<QByteArray> pieces) { m_pieces = std::move(pieces); }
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
    QString m_upstream;
    QString m_upstreamCa;
    int m_drops = 0;
    QList<QByteArray> m_pieces;

    // The upstream's answer as raw HTTP bytes.
    QByteArray pass(const QByteArray& request) const;
};

} // namespace orvel::testing
