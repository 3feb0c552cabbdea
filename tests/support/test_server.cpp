/*
 * Serves scripted answers over TLS from httplib's threads while the test's thread writes the
 * scripts and reads the log. A request is recorded first, then matched by method and path, and
 * then held, delayed, cut, dropped or answered in full. One mutex guards the scripts, the log and
 * the release flag. The constructor returns once the server is running, and the destructor
 * releases held answers before it stops, because a handler still waiting would block the join.
 */
#include "test_server.h"

#include "certgen.h"

#include <QUrlQuery>

#include <httplib.h>

namespace orvel::testing {

TestServer::TestServer() {
    const auto files = tls::makeCertificates(m_dir.path().toStdString());
    m_caFile = files.caCert;
    m_server = std::make_unique<httplib::SSLServer>(files.serverCert.c_str(), files.serverKey.c_str());
    m_server->set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = QByteArray::fromStdString(req.method);
        const QByteArray target = QByteArray::fromStdString(req.target);
        const auto qpos = target.indexOf('?');
        r.path = qpos < 0 ? target : target.left(qpos);
        if (qpos >= 0) {
            // Decoded strictly by RFC 3986: a '+' is a plus, not a blank.
            const QUrlQuery q(QString::fromLatin1(target.mid(qpos + 1)));
            r.query = q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        }
        for (const auto& [k, v] : req.headers) {
            // Lower-casing the names lets a test look them up whatever case the client used.
            r.headers.insert(QByteArray::fromStdString(k).toLower(), QByteArray::fromStdString(v));
        }
        r.body = QByteArray::fromStdString(req.body);
        r.remotePort = req.remote_port;
        r.resumed = req.ssl && SSL_session_reused(req.ssl) == 1;
        Answer a;
        bool found = false;
        {
            // The answer is copied out and the lock dropped before any hold or delay, so a test
            // can read the log or change scripts while this request waits.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(r);
            const QByteArray key = r.method + ' ' + r.path;
            if (m_answers.contains(key)) {
                a = m_answers.value(key);
                found = true;
            }
        }
        if (!found) {
            a.status = 404;
            a.contentType = "text/plain";
            a.body = "no scripted answer";
        }
        if (a.held) {
            std::unique_lock lock(m_mutex);
            // The flag is checked before and after sleeping, so a release() that came earlier lets
            // the request straight through.
            m_released.wait(lock, [this] { return m_releasing; });
        }
        if (a.delay.count() > 0) {
            std::this_thread::sleep_for(a.delay);
        }
        if (a.dropConnection) {
            // The extra 100 keeps the announced length above zero for an empty body, so httplib
            // does ask the provider, whose false ends the answer with no body byte written.
            res.set_content_provider(a.body.size() + 100, a.contentType.toStdString(),
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.status = a.status;
        if (a.cutAfter >= 0) {
            const std::string body = a.body.left(a.cutAfter).toStdString();
            // Announces the full length but writes less: a 20-byte body with cutAfter 5 promises
            // 20 bytes and ends after 5.
            res.set_content_provider(a.body.size(), a.contentType.toStdString(),
                                     [body](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body.data(), body.size());
                                         return false;
                                     });
            return;
        }
        if (a.contentType.isEmpty()) {
            res.body = a.body.toStdString();
        } else {
            res.set_content(a.body.toStdString(), a.contentType.toStdString());
        }
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // Binding before the thread starts means the port is known by the time baseUrl() is called.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestServer::~TestServer() {
    release();
    m_server->stop();
    m_thread.join();
}

void TestServer::answer(const QByteArray& method, const QByteArray& path, Answer a) {
    std::lock_guard lock(m_mutex);
    m_answers.insert(method + ' ' + path, std::move(a));
}

void TestServer::answerJson(const QByteArray& method, const QByteArray& path, const QByteArray& json,
                            int status) {
    Answer a;
    a.status = status;
    a.body = json;
    answer(method, path, a);
}

void TestServer::release() {
    {
        std::lock_guard lock(m_mutex);
        // Stays set for the rest of the server's life; clear() does not take it back.
        m_releasing = true;
    }
    m_released.notify_all();
}

void TestServer::clear() {
    std::lock_guard lock(m_mutex);
    m_answers.clear();
    m_requests.clear();
}

std::vector<RecordedRequest> TestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> TestServer::requestsTo(const QByteArray& path) const {
    std::vector<RecordedRequest> out;
    // Takes its copy through requests(), which locks. Locking here as well would deadlock, as the
    // mutex is not recursive.
    for (const auto& r : requests()) {
        if (r.path == path) {
            out.push_back(r);
        }
    }
    return out;
}

QString TestServer::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1/api").arg(m_port);
}

QString TestServer::caFile() const {
    return QString::fromStdString(m_caFile);
}

} // namespace orvel::testing
