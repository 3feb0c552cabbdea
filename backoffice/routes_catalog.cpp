/*
 * Answers three read-only requests: the day's sales figures, the lists of clients, couriers,
 * warehouses and accounts, and a product search. Each handler reads through the calling thread's
 * connection and returns a Json, which authed() sends once the token has been checked. Amounts
 * stay integer minor units until they are put into the answer.
 */
#include "clock.h"
#include "db.h"
#include "http.h"
#include "money.h"
#include "records.h"
#include "routes.h"
#include "text.h"

namespace orvel::bo {

namespace {

// Reads the current row by position, so kProductCols and the indexes here must change together.
// The caller has already stepped to the row.
Json productRecord(Stmt& s) {
    // id, item_id, variant_id, name, variant, sku, barcode, price, unit, is_product, stock
    Json p = Json::object();
    p["id"] = s.i64(0);
    p["item_id"] = s.i64(1);
    // i64() would turn NULL into 0, which reads as a real id; for the stock below, 0 would read as
    // sold out.
    p["variant_id"] = s.isNull(2) ? Json(nullptr) : Json(s.i64(2));
    p["name"] = displayName(s, 3, 4);
    // A JSON number, 1250 becoming 12.5, whereas stats and metadata send amounts as text.
    p["price"] = money::number(s.i64(7));
    p["stock"] = s.isNull(10) ? Json(nullptr) : Json(s.i64(10));
    p["unit"] = s.text(8);
    p["is_product"] = s.i64(9) != 0;
    p["barcode"] = s.text(6);
    p["sku"] = s.text(5);
    return p;
}

const char* kProductCols =
    "id, item_id, variant_id, name, variant, sku, barcode, price, unit, is_product, stock";

Json stats(const httplib::Request&, const User&) {
    // Taken once, so both queries use the same day even if midnight passes between them.
    const std::string today = dayOf();
    Stmt s(db(),
           "SELECT COALESCE(SUM(total), 0), COUNT(*), "
           "COALESCE(SUM(CASE WHEN payment_status = 'PAID' AND payment_method = 'CASH' THEN paid END), 0) "
           "FROM sales WHERE day = ?");
    s.bind(1, today);
    // An aggregate without GROUP BY yields one row even on a day without sales, so the result
    // needn't be checked; COALESCE turns the NULL sums into 0.
    s.step();
    const std::int64_t total = s.i64(0);
    const std::int64_t count = s.i64(1);
    std::int64_t cash = s.i64(2);
    // Refunds count on the day of the return, not of the sale. With 50000 taken in cash and 12000
    // refunded, 38000 is left, sent as "380.00"; refunds of earlier days' sales can make it
    // negative. The sales total isn't reduced by them.
    Stmt r(db(), "SELECT COALESCE(SUM(refund), 0) FROM returns WHERE day = ? AND account_id IS NULL");
    r.bind(1, today);
    r.step();
    cash -= r.i64(0);
    return Json{
        {"total_sales", money::text(total)}, {"receipt_count", count}, {"cash_in_drawer", money::text(cash)}};
}

Json metadata(const httplib::Request&, const User&) {
    Json out = Json::object();
    Json clients = Json::array();
    Stmt c(db(), "SELECT id, name, phone FROM clients ORDER BY name");
    while (c.step()) {
        // A client without a phone gets an empty string, not null.
        clients.push_back(Json{{"id", c.i64(0)}, {"name", c.text(1)}, {"phone", c.text(2)}});
    }
    Json couriers = Json::array();
    Stmt k(db(), "SELECT id, name FROM couriers ORDER BY id");
    while (k.step()) {
        couriers.push_back(Json{{"id", k.i64(0)}, {"name", k.text(1)}});
    }
    Json warehouses = Json::array();
    Stmt w(db(), "SELECT id, name, is_default FROM warehouses ORDER BY id");
    while (w.step()) {
        warehouses.push_back(Json{{"id", w.i64(0)}, {"name", w.text(1)}, {"is_default", w.i64(2) != 0}});
    }
    Json accounts = Json::array();
    Stmt a(db(), "SELECT id, name, balance, is_default FROM accounts ORDER BY id");
    while (a.step()) {
        accounts.push_back(Json{{"id", a.i64(0)},
                                {"name", a.text(1)},
                                {"balance", money::text(a.i64(2))},
                                {"is_default", a.i64(3) != 0}});
    }
    out["clients"] = clients;
    out["couriers"] = couriers;
    out["warehouses"] = warehouses;
    out["accounts"] = accounts;
    return out;
}

Json searchProducts(const httplib::Request& req, const User&) {
    const std::string q = req.get_param_value("q");
    const std::string t = trim(q);
    Json products = Json::array();
    // A blank term would otherwise match empty barcodes and SKUs or, through the pattern "%%", any
    // name.
    if (t.empty()) {
        return Json{{"products", products}};
    }
    {
        // ?1 stands in both conditions, so one bind fills them. The assembled text is a temporary
        // that lasts until the constructor returns, which is long enough because the connection
        // keeps its own copy as the key.
        Stmt s(db(), (std::string("SELECT ") + kProductCols +
                      " FROM products WHERE barcode = ?1 OR sku = ?1 COLLATE NOCASE ORDER BY id LIMIT 50")
                         .c_str());
        s.bind(1, t);
        while (s.step()) {
            products.push_back(productRecord(s));
        }
    }
    // Names are searched only when no code matched, so a scanned barcode isn't mixed with products
    // that have those digits in their name.
    if (products.empty()) {
        Stmt s(db(), (std::string("SELECT ") + kProductCols +
                      " FROM products WHERE name_lc LIKE ?1 ESCAPE '\\' ORDER BY name, id LIMIT 50")
                         .c_str());
        // SQLite's LIKE ignores case for ASCII letters only, so the term is lowered here to
        // compare with name_lc. The outer % signs are added after escaping and remain wildcards,
        // so the term may stand anywhere in the name.
        s.bind(1, "%" + likeEscape(lowerUtf8(t)) + "%");
        while (s.step()) {
            products.push_back(productRecord(s));
        }
    }
    return Json{{"products", products}};
}

} // namespace

// The closing slash belongs to each path, since the HTTP library matches a path as a whole.
void addCatalogRoutes(httplib::Server& server) {
    server.Get("/api/cashier/stats/", authed(stats));
    server.Get("/api/cashier/metadata/", authed(metadata));
    server.Get("/api/cashier/products/search/", authed(searchProducts));
}

} // namespace orvel::bo
