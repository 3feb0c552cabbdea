/*
 * Limits how many connections are open, how long a request may take to arrive and how many bytes
 * it may use. The TLS handshake callback registers a connection on its serving thread, the record
 * callback counts incoming bytes, and a background thread enforces deadlines. The HTTP side
 * reports progress through headersRead, capBody, handling and answered, which act on the calling
 * thread's own connection. A cut only shuts the socket down; the serving thread then fails its
 * read and cleans up through end().
 */
#include "guard.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace orvel::bo::guard {

namespace {

using Clock = std::chrono::steady_clock;

// The watching thread also uses deadline and cut, so those need g.mutex. The byte counts and the
// body cap are used by the serving thread alone.
struct Conn {
    // Our own handle on the socket: the library closes its descriptor before the thread
    // reports the end, and a shutdown through a reused number would cut a stranger.
    socket_t sock = INVALID_SOCKET;
    std::string address;
    Clock::time_point deadline = Clock::time_point::max();
    std::size_t headerBytes = 0;
    bool headersDone = false;
    std::size_t bodyBytes = 0;
    std::size_t bodyCap = 0; // 0: none
    bool cut = false;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable wake;
    // Borrowed pointers: t_conn owns the records, and end() removes a pointer here before freeing
    // its record.
    std::unordered_set<Conn*> open;
    std::unordered_map<std::string, int> perAddress;
    int total = 0;
    Limits limits;
} g;

// A thread serves one connection at a time, so the callbacks find its record without a lookup.
thread_local std::unique_ptr<Conn> t_conn;
thread_local bool t_lowered = false;

// The caller must hold g.mutex. The flag makes repeated cuts harmless.
void cutLocked(Conn& c) {
    if (!c.cut) {
        c.cut = true;
#ifdef _WIN32
        ::shutdown(c.sock, SD_BOTH);
#else
        ::shutdown(c.sock, SHUT_RDWR);
#endif
    }
}

std::string peerOf(socket_t sock) {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    // When the address can't be read, the empty result acts as a key too, so such connections
    // share one count.
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = addr.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&addr)->sin_addr);
    return inet_ntop(addr.ss_family, raw, text, sizeof(text)) ? std::string(text) : std::string();
}

void begin(socket_t sock) {
    auto c = std::make_unique<Conn>();
#ifdef _WIN32
    c->sock = sock;
#else
    c->sock = ::dup(sock);
    if (c->sock < 0) {
        c->sock = sock;
    }
#endif
    c->address = peerOf(sock);
    std::lock_guard lock(g.mutex);
    // The clock starts with the handshake, so a client that stalls there is timed as well.
    c->deadline = Clock::now() + std::chrono::seconds(g.limits.deadlineSeconds);
    // Connections over the limit are counted too, so end() can subtract without a special case.
    // With a limit of 32, the 33rd raises the count to 33 and is cut.
    const int fromThere = ++g.perAddress[c->address];
    ++g.total;
    g.open.insert(c.get());
    if (fromThere > g.limits.perAddress || g.total > g.limits.total) {
        cutLocked(*c);
    }
    t_conn = std::move(c);
}

void end() {
    if (!t_conn) {
        return;
    }
    {
        std::lock_guard lock(g.mutex);
        g.open.erase(t_conn.get());
        // Dropping an address at zero keeps the map from growing with every client ever seen.
        if (--g.perAddress[t_conn->address] <= 0) {
            g.perAddress.erase(t_conn->address);
        }
        --g.total;
    }
#ifndef _WIN32
    ::close(t_conn->sock);
#endif
    t_conn.reset();
}

// The first event of a connection's handshake, on the thread that serves it.
void onInfo(const SSL* ssl, int where, int) {
    // Later handshake events on the same connection find t_conn set and change nothing.
    if ((where & SSL_CB_HANDSHAKE_START) && !t_conn) {
        begin(static_cast<socket_t>(SSL_get_fd(ssl)));
    }
}

// Each incoming TLS record's header, before its content is read into the request.
void onRecord(int writing, int, int type, const void* buf, std::size_t len, SSL*, void*) {
    if (writing || type != SSL3_RT_HEADER || len < 5 || !t_conn) {
        return;
    }
    const auto* b = static_cast<const unsigned char*>(buf);
    // The last two header bytes hold the content length, high byte first: 0x01 0x2c is 300, and
    // the 5 header bytes make 305.
    const std::size_t bytes = 5 + ((std::size_t(b[3]) << 8) | b[4]);
    bool over = false;
    // Handshake records arriving after registration count towards the header limit as well.
    if (!t_conn->headersDone) {
        t_conn->headerBytes += bytes;
        over = t_conn->headerBytes > g.limits.headerBytes;
    } else if (t_conn->bodyCap > 0) {
        t_conn->bodyBytes += bytes;
        over = t_conn->bodyBytes > t_conn->bodyCap;
    }
    if (over) {
        std::lock_guard lock(g.mutex);
        cutLocked(*t_conn);
    }
}

void watch() {
    std::unique_lock lock(g.mutex);
    for (;;) {
        // Waiting releases the mutex, so connections can register and finish between passes. A
        // deadline may be noticed about a quarter of a second late.
        g.wake.wait_for(lock, std::chrono::milliseconds(250));
        const auto now = Clock::now();
        for (Conn* c : g.open) {
            if (c->deadline <= now) {
                cutLocked(*c);
            }
        }
    }
}

// One thread per connection, started when none is free and ended after a minute idle.
class ConnectionThreads : public httplib::TaskQueue {
public:
    ConnectionThreads(int keep, int most) : m_keep(keep), m_most(most) {}

    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        // A woken thread still counts as idle until it runs, so the queue length is compared
        // instead of testing for zero: two jobs and one idle thread start another. At the maximum,
        // jobs wait in the queue.
        if (int(m_jobs.size()) > m_idle && m_threads < m_most) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        }
        m_ready.notify_one();
    }

    void shutdown() override {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_ready.notify_all();
        // The threads are detached but use this object, so it must outlive the last of them.
        m_gone.wait(lock, [this] { return m_threads == 0; });
    }

private:
    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool woken = m_ready.wait_for(lock, std::chrono::seconds(60),
                                                [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            // Queued jobs are checked before stopping, so a shutdown still runs what was accepted.
            if (m_jobs.empty()) {
                if (m_stopping || (!woken && m_threads > m_keep)) {
                    break;
                }
                continue;
            }
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            // The record must go before the next job, or onInfo would find t_conn set and leave
            // the new connection unregistered.
            end();
            lock.lock();
            // An unprivileged Linux thread can't normally raise its priority again, so it ends
            // instead of being reused.
            if (t_lowered) {
                break;
            }
        }
        --m_threads;
        m_gone.notify_all();
    }

    const int m_keep;
    const int m_most;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_gone;
    std::deque<std::function<void()>> m_jobs;
    int m_threads = 0;
    int m_idle = 0;
    bool m_stopping = false;
};

} // namespace

void install(httplib::SSLServer& server, const Limits& limits) {
    {
        std::lock_guard lock(g.mutex);
        g.limits = limits;
    }
    SSL_CTX* ctx = server.ssl_context();
    // Set on the context, the callbacks reach connections created from it afterwards, so this
    // belongs before the server starts listening.
    SSL_CTX_set_info_callback(ctx, onInfo);
    SSL_CTX_set_msg_callback(ctx, onRecord);
    // The spare threads let connections beyond the limit reach their handshake, where they are
    // counted and cut.
    const int most = limits.total + 64;
    server.new_task_queue = [most] { return new ConnectionThreads(16, most); };
    std::thread(watch).detach();
}

void headersRead() {
    if (t_conn) {
        t_conn->headersDone = true;
    }
}

// Record headers and encryption overhead count too, so the cap must exceed the body size wanted.
// Zero means no cap.
void capBody(std::size_t bytes) {
    if (t_conn) {
        t_conn->bodyBytes = 0;
        t_conn->bodyCap = bytes;
    }
}

void handling() {
    if (t_conn) {
        std::lock_guard lock(g.mutex);
        // The largest time point is one the watching thread does not reach, which switches the
        // deadline off.
        t_conn->deadline = Clock::time_point::max();
        t_conn->bodyCap = 0;
    }
}

void answered() {
    if (t_conn) {
        std::lock_guard lock(g.mutex);
        t_conn->deadline = Clock::now() + std::chrono::seconds(g.limits.deadlineSeconds);
        // Record counting returns to the header limit for the next request. bodyBytes can stay,
        // since capBody() clears it.
        t_conn->headersDone = false;
        t_conn->headerBytes = 0;
        t_conn->bodyCap = 0;
    }
}

void lowerPriority() {
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#else
    // On Linux, passing a thread id changes that one thread, not the whole process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
    t_lowered = true;
}

} // namespace orvel::bo::guard
