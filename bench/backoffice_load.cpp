// A bounded loopback load on the demo back office: N threads, M requests each, every request
// on a new TLS connection as the client makes them ("search-kept": one kept-alive connection
// per thread, to show what the handshakes cost). Prints requests per second and latency.
// "reports": N threads download the whole sales list over and over while one till makes
// M searches, each on a new connection as the client does; prints the searches' latency.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Readers load the server in the background while this thread searches one call at a time, so only
// the searches are timed. The readers' 503s and broken downloads are printed but leave the exit
// status alone.
int reports(int port, const std::string& ca, const std::string& token, int readers, int searches) {
    const httplib::Headers h{{"Authorization", "Token " + token}};
    // A new client for each call means a new connection and a full TLS set-up each time.
    auto client = [&] {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        c->set_ca_cert_path(ca.c_str());
        c->enable_server_certificate_verification(true);
        c->set_read_timeout(120, 0);
        return c;
    };
    std::atomic<bool> done{false};
    std::atomic<int> whole{0}, busy{0}, broken{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < readers; ++t) {
        pool.emplace_back([&] {
            // The flag is read between downloads only, so the joins below wait for lists still in
            // flight.
            while (!done) {
                const auto res = client()->Get("/api/cashier/sales/", h);
                if (res && res->status == 200) {
                    ++whole;
                } else if (res && res->status == 503) {
                    ++busy;
                    // A reader told to wait backs off before asking again; other failures retry at
                    // once.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                } else {
                    ++broken;
                }
            }
        });
    }
    // Let every reader get going before the till starts.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> lat;
    int failed = 0;
    for (int i = 0; i < searches; ++i) {
        // The clock starts before the client is made, so connecting and the handshake count as
        // latency.
        const auto s = std::chrono::steady_clock::now();
        const auto res = client()->Get("/api/cashier/products/search/?q=%D0%BC%D0%BE%D0%BB", h);
        lat.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
        // No answer and any status but 200 both count as failed, yet their times stay among the
        // latencies.
        failed += !res || res->status != 200;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Must come before the joins, or the readers would loop for ever.
    done = true;
    for (auto& th : pool) {
        th.join();
    }
    std::sort(lat.begin(), lat.end());
    const auto pct = [&](double p) {
        // Needs sorted samples: with 50 of them, p50 reads index 25 and p99 index 49. The min
        // keeps the index inside the vector as p nears 1.
        return lat[std::min(lat.size() - 1, static_cast<size_t>(p * lat.size()))];
    };
    std::printf(
        "search beside %d list readers: %zu searches, p50 %.1f ms, p99 %.1f ms, max %.1f ms, failed %d; "
        "lists: %d whole, %d told to wait (503), %d broken\n",
        readers, lat.size(), pct(0.5), pct(0.99), lat.back(), failed, whole.load(), busy.load(),
        broken.load());
    return failed == 0 ? 0 : 1;
}

} // namespace

// Exits with 2 on too few arguments, 1 if a request failed and 0 otherwise. A count or port that
// is not a number makes std::stoi throw.
int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s PORT CA TOKEN search|sale THREADS REQUESTS ITEM_ID\n", argv[0]);
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const std::string ca = argv[2], token = argv[3], mode = argv[4];
    const int threads = std::stoi(argv[5]), perThread = std::stoi(argv[6]);
    const std::string itemId = argv[7];
    // Here THREADS is the number of readers and REQUESTS the number of searches; ITEM_ID must
    // still be given, though it is not used.
    if (mode == "reports") {
        return reports(port, ca, token, threads, perThread);
    }
    // One slot per thread, sized before any thread starts and not resized after, so each thread
    // writes its own slot without a lock.
    std::vector<std::vector<double>> lat(static_cast<size_t>(threads));
    std::vector<int> failures(static_cast<size_t>(threads), 0);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        pool.emplace_back([&, t] {
            httplib::SSLClient cli("127.0.0.1", port);
            cli.set_ca_cert_path(ca.c_str());
            cli.enable_server_certificate_verification(true);
            // The client lives as long as its thread, so this flag alone decides whether requests
            // share a connection or each makes its own.
            cli.set_keep_alive(mode == "search-kept");
            const httplib::Headers h{{"Authorization", "Token " + token}};
            // The item id goes in without quotes, so it has to be valid JSON by itself, such as
            // 42.
            const std::string body =
                R"({"client_id":null,"courier_id":null,"warehouse_id":1,"account_id":1,)"
                R"("payment_status":"PAID","payment_method":"CASH","items":[{"item_id":)" +
                itemId + R"(,"variant_id":null,"quantity":1.0,"price":150.0,"discount":0.0}]})";
            const char* queries[] = {"/api/cashier/products/search/?q=%D0%BC%D0%BE%D0%BB",
                                     "/api/cashier/products/search/?q=4701000000019",
                                     "/api/cashier/products/search/?q=%D1%81%D1%8B%D1%80"};
            for (int i = 0; i < perThread; ++i) {
                const auto s = std::chrono::steady_clock::now();
                // Any mode but "sale" searches, taking the three queries in turn: request 3 uses
                // query 0 again.
                auto res = mode == "sale"
                               ? cli.Post("/api/cashier/sales/create/", h, body, "application/json")
                               : cli.Get(queries[i % 3], h);
                const auto e = std::chrono::steady_clock::now();
                if (!res || res->status != 200) {
                    ++failures[static_cast<size_t>(t)];
                }
                lat[static_cast<size_t>(t)].push_back(
                    std::chrono::duration<double, std::milli>(e - s).count());
            }
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    // Taken after the last join, so the rate is set by the slowest thread.
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::vector<double> all;
    for (auto& v : lat) {
        all.insert(all.end(), v.begin(), v.end());
    }
    // Percentiles are taken over all threads' samples together, not averaged per thread.
    std::sort(all.begin(), all.end());
    int failed = 0;
    for (int f : failures) {
        failed += f;
    }
    const auto pct = [&](double p) {
        return all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))];
    };
    // The rate counts failed requests too, so read it beside the failed figure.
    std::printf("%-12s %6zu req  %8.0f req/s  p50 %6.2f ms  p99 %6.2f ms  failed %d\n", mode.c_str(),
                all.size(), all.size() / secs, pct(0.50), pct(0.99), failed);
    return failed == 0 ? 0 : 1;
}
