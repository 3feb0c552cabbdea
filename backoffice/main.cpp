// The demo back office: HTTPS + JSON over SQLite, the same contract as a shop's own server.
#include "certgen.h"
#include "db.h"
#include "guard.h"
#include "http.h"
#include "routes.h"
#include "seed.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <iostream>
#include <string>

using namespace orvel::bo;

namespace {

// Falls back to the current directory when the environment gives no base: with neither
// XDG_DATA_HOME nor HOME set, the result is ./.local/share/orvel-backoffice. An empty
// XDG_DATA_HOME counts as unset.
std::string defaultDataDir() {
#ifdef _WIN32
    const char* base = std::getenv("APPDATA");
    return std::string(base ? base : ".") + "\\orvel-backoffice";
#else
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        return std::string(x) + "/orvel-backoffice";
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/orvel-backoffice";
#endif
}

// Returns the exit code 2, so main can print the help and leave in one statement.
int usage() {
    std::cerr << "usage: orvel-backoffice [--data-dir DIR] [--host ADDR] [--port N] [--seed] [--history N]\n"
                 "                        [--cert FILE --key FILE] [--read-timeout SECONDS]\n"
                 "                        [--request-deadline SECONDS] [--max-per-address N] "
                 "[--max-connections N]\n"
                 "  --seed reads the demo cashier from ORVEL_DEMO_USER and ORVEL_DEMO_PASSWORD\n";
    return 2;
}

// Set when a request's headers have been read and used again by the logger. One variable per
// thread is enough because the library runs both callbacks on the thread that serves the request.
thread_local std::chrono::steady_clock::time_point t_start;

} // namespace

// The order matters: the options are parsed, the database is opened and its schema made before any
// seeding, and the certificates exist before the server is built from them. Handlers and routes
// are in place before the port is bound, so the first connection already finds them. The exit code
// is 2 for wrong usage or missing seed credentials, 1 for a failed start and 0 after the server
// stops.
int main(int argc, char** argv) {
    std::string dataDir = defaultDataDir();
    std::string host = "127.0.0.1";
    std::string certFile, keyFile;
    int port = 8443;
    bool seed = false;
    int history = 0;
    int readTimeout = 3;
    guard::Limits limits;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the option's value and moves i past it, so the loop does not read the value as an
        // option. A missing value throws, and the catch below answers it with the usage text, just
        // as it does a number std::stoi cannot read.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(a);
            }
            return argv[++i];
        };
        try {
            if (a == "--data-dir") {
                dataDir = next();
            } else if (a == "--host") {
                host = next();
            } else if (a == "--port") {
                port = std::stoi(next());
            } else if (a == "--seed") {
                seed = true;
            } else if (a == "--history") {
                history = std::stoi(next());
            } else if (a == "--read-timeout") {
                readTimeout = std::stoi(next());
                if (readTimeout < 1) {
                    return usage();
                }
            } else if (a == "--request-deadline") {
                limits.deadlineSeconds = std::stoi(next());
            } else if (a == "--max-per-address") {
                limits.perAddress = std::stoi(next());
            } else if (a == "--max-connections") {
                limits.total = std::stoi(next());
            } else if (a == "--cert") {
                certFile = next();
            } else if (a == "--key") {
                keyFile = next();
            } else {
                return usage();
            }
        } catch (...) {
            return usage();
        }
    }
    // Tested once after the loop, whichever of the three options were given; zero or a negative
    // number is refused.
    if (limits.deadlineSeconds < 1 || limits.perAddress < 1 || limits.total < 1) {
        return usage();
    }
    try {
        // SQLite creates a missing database file but not its directory. An existing directory is
        // no error here.
        std::filesystem::create_directories(dataDir);
        useDatabase((std::filesystem::path(dataDir) / "backoffice.sqlite3").string());
        {
            createSchema(db());
            if (seed) {
                const char* u = std::getenv("ORVEL_DEMO_USER");
                const char* p = std::getenv("ORVEL_DEMO_PASSWORD");
                // Both must be set and non-empty before anything is seeded; the schema has already
                // been created by then.
                if (!u || !p || !*u || !*p) {
                    std::cerr << "--seed needs ORVEL_DEMO_USER and ORVEL_DEMO_PASSWORD\n";
                    return 2;
                }
                const auto t0 = std::chrono::steady_clock::now();
                seedDemo(db(), u, p, history);
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - t0);
                std::cout << "seeded in " << ms.count() << " ms" << std::endl;
            }
        }
        // Stays empty when the certificate and key were both given, and then no CA path is printed
        // below.
        std::string caFile;
        // One of the two paths alone is not used: both are replaced, so the certificate and the
        // key come from the same set.
        if (certFile.empty() || keyFile.empty()) {
            const auto files = orvel::tls::ensureCertificates(dataDir);
            certFile = files.serverCert;
            keyFile = files.serverKey;
            caFile = files.caCert;
        }
        httplib::SSLServer server(certFile.c_str(), keyFile.c_str());
        if (!server.is_valid()) {
            std::cerr << "cannot load the TLS certificate or key\n";
            return 1;
        }
        configureServer(server, limits, readTimeout);
        // The HTTP library listens with a backlog of 5: fifty tills connecting at once had their
        // connection attempts dropped and retried a second later. The socket is kept here and
        // listened on again with the system's backlog once it is bound.
        static socket_t listening = socket_t(-1);
        // Runs on each socket before it is bound. Setting this callback replaces the library's own
        // default options, so SO_REUSEADDR has to be set here; on POSIX systems it lets a
        // restarted server bind while old connections are still in TIME_WAIT.
        server.set_socket_options([deadline = limits.deadlineSeconds](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
#ifdef TCP_DEFER_ACCEPT
            // A connection that never sends a byte is not handed to a thread at all.
            setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deadline, sizeof(deadline));
#else
            (void)deadline;
#endif
            // A host name with several addresses can lead to several attempts; after a successful
            // bind, the last socket stored here is the bound one.
            listening = sock;
        });
        // Called after the headers are read and before the body is, which is the moment the guard
        // has to be told about. Unhandled lets the request go on to its route.
        server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            guard::headersRead();
            // A chunked body announces no length in advance, so its bytes are capped while they
            // arrive: 1048576 + 131072 + 65536 = 1245184 bytes.
            if (req.has_header("Transfer-Encoding")) {
                // The chunks' framing and the records' own bytes on top of the body's limit.
                guard::capBody(kMaxBodyBytes + kMaxBodyBytes / 8 + 64 * 1024);
            }
            t_start = std::chrono::steady_clock::now();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Called once the response has been written, so the time includes sending a streamed list.
        // It counts from the end of the headers, and 1500 microseconds are printed as 1.5ms.
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - t_start);
            // The path only: no headers (the token) and no bodies (the password).
            std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), req.path.c_str(), res.status,
                         us.count() / 1000.0);
            guard::answered();
        });
        addAuthRoutes(server);
        addCatalogRoutes(server);
        addSalesRoutes(server);
        addReturnRoutes(server);

        // With port 0 the system picks a free port; storing it back makes the address printed
        // below the real one.
        if (port == 0) {
            port = server.bind_to_any_port(host.c_str());
        } else if (!server.bind_to_port(host.c_str(), port)) {
            std::cerr << "cannot listen on " << host << ":" << port << "\n";
            return 1;
        }
        // Has to stand between the bind, which creates the socket, and listen_after_bind(), which
        // does not return while the server runs.
        if (listening != socket_t(-1)) {
            ::listen(listening, SOMAXCONN);
        }
        if (!caFile.empty()) {
            std::cout << "CA certificate: " << caFile << std::endl;
        }
        std::cout << "listening https://" << host << ":" << port << "/api" << std::endl;
        server.listen_after_bind();
    } catch (const std::exception& e) {
        std::cerr << "orvel-backoffice: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
