// Cashiers at once against the demo back office, as the client talks to it: every request on a
// new TLS connection. Each cashier searches three times, then sells one piece of a stocked
// product, until the time is up. Prints requests per second and latencies, and writes the
// receipt number of every answered sale to OUT for the ledger check. With "resume" each
// cashier's connections resume its last TLS session, as the cashier client's calls do.
//   bench_cashiers PORT CA TOKEN SECONDS CASHIERS ITEM_ID OUT [resume]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// cpp-httplib makes a context and a connection per client on the calling thread, and offers
// no hook before the handshake: the context's callbacks keep each cashier's newest session
// and hand it to the next handshake of that cashier's thread.
thread_local SSL_SESSION* lastSession = nullptr;
std::atomic<long> handshakes{0}, resumed{0};

int keepSession(SSL*, SSL_SESSION* session) {
    if (lastSession) {
        SSL_SESSION_free(lastSession);
    }
    lastSession = session;
    return 1;
}

void offerSession(const SSL* ssl, int where, int) {
    auto* s = const_cast<SSL*>(ssl);
    if ((where & SSL_CB_HANDSHAKE_START) && lastSession && !SSL_get0_session(s)) {
        SSL_set_session(s, lastSession);
    }
    if (where & SSL_CB_HANDSHAKE_DONE) {
        ++handshakes;
        resumed += SSL_session_reused(s);
    }
}

void resumeSessions(SSL_CTX* ctx) {
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, keepSession);
    SSL_CTX_set_info_callback(ctx, offerSession);
}

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // A back office killed mid-request must fail that request, not end the load.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s PORT CA TOKEN SECONDS CASHIERS ITEM_ID OUT\n", argv[0]);
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const std::string ca = argv[2], token = argv[3];
    const int seconds = std::stoi(argv[4]), cashiers = std::stoi(argv[5]);
    const std::string itemId = argv[6];
    const bool resume = argc > 8 && std::string(argv[8]) == "resume";
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::mutex m;
    std::vector<double> searchLat, saleLat;
    std::vector<std::string> answered;
    std::atomic<int> failed{0};
    const auto t0 = Clock::now();
    std::vector<std::thread> pool;
    for (int c = 0; c < cashiers; ++c) {
        pool.emplace_back([&] {
            const httplib::Headers h{{"Authorization", "Token " + token}};
            const std::string body =
                R"({"client_id":null,"courier_id":null,"warehouse_id":1,"account_id":1,)"
                R"("payment_status":"PAID","payment_method":"CASH","items":[{"item_id":)" +
                itemId + R"(,"variant_id":null,"quantity":1.0,"price":1.0,"discount":0.0}]})";
            const char* queries[] = {"/api/cashier/products/search/?q=%D0%BC%D0%BE%D0%BB",
                                     "/api/cashier/products/search/?q=4701000000019",
                                     "/api/cashier/products/search/?q=%D1%81%D1%8B%D1%80"};
            std::vector<double> mySearch, mySale;
            std::vector<std::string> mine;
            for (int i = 0; Clock::now() < deadline; ++i) {
                httplib::SSLClient cli("127.0.0.1", port);
                cli.set_ca_cert_path(ca.c_str());
                cli.enable_server_certificate_verification(true);
                cli.set_keep_alive(false);
                // As the client does: without it a sale's body waits for the ACK of its headers.
                cli.set_tcp_nodelay(true);
                cli.set_read_timeout(30, 0);
                if (resume) {
                    resumeSessions(cli.ssl_context());
                }
                const bool sale = i % 4 == 3;
                const auto s = Clock::now();
                auto res = sale ? cli.Post("/api/cashier/sales/create/", h, body, "application/json")
                                : cli.Get(queries[i % 3], h);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - s).count();
                if (!res || res->status != 200) {
                    ++failed;
                    continue;
                }
                (sale ? mySale : mySearch).push_back(ms);
                if (sale) {
                    const auto answer = nlohmann::json::parse(res->body, nullptr, false);
                    if (answer.is_object() && answer.contains("receipt")) {
                        mine.push_back(answer["receipt"].value("sale_number", std::string()));
                    }
                }
            }
            if (lastSession) {
                SSL_SESSION_free(lastSession);
                lastSession = nullptr;
            }
            std::lock_guard lock(m);
            searchLat.insert(searchLat.end(), mySearch.begin(), mySearch.end());
            saleLat.insert(saleLat.end(), mySale.begin(), mySale.end());
            answered.insert(answered.end(), mine.begin(), mine.end());
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> all = searchLat;
    all.insert(all.end(), saleLat.begin(), saleLat.end());
    const auto pct = [](std::vector<double> v, double p) {
        if (v.empty()) {
            return 0.0;
        }
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
    };
    std::printf("%d cashiers, %.0f s: %zu answered (%zu sales), %.0f req/s, p50 %.1f ms, p99 %.1f ms "
                "(sales p99 %.1f ms), %d not answered\n",
                cashiers, secs, all.size(), saleLat.size(), double(all.size()) / secs, pct(all, 0.5),
                pct(all, 0.99), pct(saleLat, 0.99), failed.load());
    if (resume) {
        std::printf("  %ld of %ld handshakes resumed a session\n", resumed.load(), handshakes.load());
    }
    std::ofstream out(argv[7]);
    for (const auto& n : answered) {
        out << n << "\n";
    }
    return 0;
}
