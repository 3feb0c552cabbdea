#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace orvel::testing {

// A scripted answer for one method and path.
struct Answer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body = "{}";
    std::chrono::milliseconds delay{0};
    bool dropConnection = false; // close the connection before any answer bytes
    int cutAfter = -1;           // the status and headers, then this many body bytes, then close
    bool held = false;           // answered only once release() is called (or the server stops)
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;                      // as sent, still percent-encoded
    QString query;                        // the decoded value of q, if any
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    int remotePort = 0;   // tells one connection from another
    bool resumed = false; // its connection resumed an earlier TLS session
};

// An HTTPS server on loopback with a throwaway CA, on a thread of its own.
class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void answer(const QByteArray& method, const QByteArray& path, Answer a);
    void answerJson(const QByteArray& method, const QByteArray& path, const QByteArray& json,
                    int status = 200);
    void clear();
    // Lets every held answer go, now and from now on.
    void release();

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const QByteArray& path) const;

    QString baseUrl() const; // https://127.0.0.1:PORT/api
    QString caFile() const;
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    std::string m_caFile;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    QMap<QByteArray, Answer> m_answers; // "METHOD path"
    std::vector<RecordedRequest> m_requests;
    std::condition_variable m_released;
    bool m_releasing = false;
};

} // namespace orvel::testing
