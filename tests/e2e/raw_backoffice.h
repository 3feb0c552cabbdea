/*
 * Sends single HTTPS requests to a running back office and returns the answer both parsed and as
 * raw text, so a test can look at replies that are not valid JSON. The caller sets host and port
 * before the first request, and token for requests that need a login. The product, sales and till
 * helpers all go through request().
 */
#pragma once

#include "backoffice_process.h"

#include <httplib.h>
#include <memory>
#include <string>

namespace orvel::testing {

// A status of 0 means no answer arrived at all, as when the connection or the certificate check
// failed.
struct HttpAnswer {
    int status = 0;
    Json body;
    std::string raw;
    bool leaksInside = false; // a header carrying the server's exception text
};

// The demo back office spoken to in raw HTTP, as any client could.
struct RawBackoffice {
    // Held by reference, so the process must outlive this object.
    BackofficeProcess& bo;
    explicit RawBackoffice(BackofficeProcess& process) : bo(process) {}

    std::string host;
    int port = 0;
    std::string token;

    std::unique_ptr<httplib::SSLClient> client() {
        auto c = std::make_unique<httplib::SSLClient>(host, port);
        // The back office's own certificate file from its data folder is what the connection is
        // verified against.
        c->set_ca_cert_path(bo.settings().extraCaFile.toStdString().c_str());
        c->enable_server_certificate_verification(true);
        c->set_read_timeout(20, 0);
        return c;
    }

    // The path goes without "/api", which is added here. Any method other than GET is sent as a
    // POST. An empty token or key leaves its header out, so a request without a login needs just
    // an empty token.
    HttpAnswer request(const std::string& method, const std::string& path, const std::string& body = {},
                       const std::string& key = {}) {
        httplib::Headers h;
        if (!token.empty()) {
            h.emplace("Authorization", "Token " + token);
        }
        if (!key.empty()) {
            h.emplace("Idempotency-Key", key);
        }
        auto c = client();
        const auto res = method == "GET" ? c->Get(("/api" + path).c_str(), h)
                                         : c->Post(("/api" + path).c_str(), h, body, "application/json");
        HttpAnswer a;
        if (!res) {
            return a;
        }
        a.status = res->status;
        a.raw = res->body;
        a.leaksInside = res->has_header("EXCEPTION_WHAT");
        // With exceptions off, a body that is not JSON gives a discarded value instead of a throw.
        a.body = Json::parse(res->body, nullptr, false);
        return a;
    }

    // The query goes into the URL as it is, so it must already be percent-encoded.
    Json product(const std::string& q) {
        return request("GET", "/cashier/products/search/?q=" + q).body["products"][0];
    }

    int salesCount() { return int(request("GET", "/cashier/sales/?limit=200000").body["sales"].size()); }

    std::string till() { return request("GET", "/cashier/stats/").body["cash_in_drawer"].get<std::string>(); }

    // The arguments are pasted in as JSON fragments, so a string brings its own quotes: 2 is sent
    // as a number, "2" in quotes as a string.
    static std::string saleBody(const Json& p, const std::string& qty, const std::string& discount,
                                const std::string& status = "\"PAID\"",
                                const std::string& clientId = "null") {
        return R"({"client_id":)" + clientId +
               R"(,"courier_id":null,"warehouse_id":1,"account_id":1,"payment_status":)" + status +
               R"(,"payment_method":"CASH","items":[{"item_id":)" + p["item_id"].dump() +
               R"(,"variant_id":null,"quantity":)" + qty + R"(,"price":1.0,"discount":)" + discount + "}]}";
    }
};

} // namespace orvel::testing
