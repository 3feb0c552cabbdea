// The demo back office: HTTPS + JSON over SQLite, the same contract as a shop's own server.
#include "auth.h"
#include "certgen.h"
#include "db.h"
#include "text.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <string>

using Json = nlohmann::ordered_json;
using namespace orvel::bo;

namespace {

// Has to be set before the first call of db() on a thread, because that call opens the connection
// with whatever path is here. main fills it in before createSchema and before the server starts
// its threads, and nothing changes it afterwards.
std::string g_dbPath;

// One connection per server thread; SQLite serialises the writers.
Db& db()
{
    // Constructed on a thread's first call and kept until the thread ends. Helpers such as exists,
    // bookMoney and nextSaleNumber fetch db() themselves, so when a handler has a WriteTx open on
    // this thread they work on that same connection and inside that transaction.
    thread_local Db conn(g_dbPath);
    return conn;
}

// Thrown from any depth of a handler to end the request with this status and a JSON body holding
// the text under "detail". It doesn't derive from std::exception, so a handler registered without
// authed has to catch it itself, as login does.
struct HttpError {
    int status;
    std::string detail;
};

// ---- money and quantities: integers of minor units (1/100 сом) and thousandths ----

std::string moneyText(std::int64_t minor)
{
    // The sign is taken off first because integer division would lose it for small amounts: -5 /
    // 100 is 0, and the text would have no minus. With the sign apart, -5 becomes "-0.05" and
    // -12345 becomes "-123.45".
    const bool neg = minor < 0;
    const std::int64_t m = neg ? -minor : minor;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", neg ? "-" : "", static_cast<long long>(m / 100),
                  static_cast<long long>(m % 100));
    return buf;
}

// For the JSON fields that carry an amount as a number, such as price and remaining_amount; the
// fields that carry it as text go through moneyText. The double is for output, and sums are done
// on the integers before this call.
double moneyNumber(std::int64_t minor)
{
    return static_cast<double>(minor) / 100.0;
}

// Turns stored thousandths back into the unit the client sends: 1500 becomes 1.5, and 2000 becomes
// 2.0.
double qtyNumber(std::int64_t milli)
{
    return static_cast<double>(milli) / 1000.0;
}

// Rounded a * b / c, halves away from zero, without overflow for shop-sized values.
std::int64_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // long double keeps 64 bits of mantissa: exact for any realistic price times quantity.
    return static_cast<std::int64_t>(std::llroundl(static_cast<long double>(a) * b / c));
}

// Accepts a JSON number or a string holding one, and throws a 400 naming the field for everything
// else, null included. 12.5 and "12.50" both give 1250. Negative amounts pass, so a caller that
// can't take them has to check for itself, as processReturn does with the refund.
std::int64_t toMinor(const Json& v, const char* what)
{
    if (v.is_number()) {
        const double d = v.get<double>();
        // The bound keeps the product with 100 below 1e15, well inside 64 bits. llround has no
        // defined result for a value that doesn't fit, so the check has to come before the call.
        if (std::isfinite(d) && std::fabs(d) < 1e13) {
            return std::llround(d * 100.0);
        }
    } else if (v.is_string()) {
        try {
            size_t pos = 0;
            const double d = std::stod(v.get<std::string>(), &pos);
            // stod stops at the first character it can't use and reports no error, so the length
            // it consumed is compared with the whole string. For "12.5abc" it consumes 4 of 7
            // characters, and the text is refused. Text with no number at the start makes stod
            // throw, and the empty catch leads to the same 400 below.
            if (pos == v.get<std::string>().size() && std::isfinite(d) && std::fabs(d) < 1e13) {
                return std::llround(d * 100.0);
            }
        } catch (...) {
        }
    }
    throw HttpError{400, std::string("Поле ") + what + " должно быть числом"};
}

// Quantities are taken as JSON numbers and not as strings, unlike money. Null is refused as well,
// which is how createSale reports an item with no quantity. 0.25 gives 250; zero and negative
// values pass through for the caller to judge.
std::int64_t toMilli(const Json& v, const char* what)
{
    if (v.is_number()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && std::fabs(d) < 1e12) {
            return std::llround(d * 1000.0);
        }
    }
    throw HttpError{400, std::string("Поле ") + what + " должно быть числом"};
}

// A missing key and an explicit null both mean "not given". A value of another type is an error
// and isn't treated as absent, so a client that sends "5" or 5.0 gets a 400 and not a sale booked
// without its client or account.
std::optional<std::int64_t> optId(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number_integer()) {
        throw HttpError{400, std::string("Поле ") + key + " должно быть целым числом или null"};
    }
    return it->get<std::int64_t>();
}

// ---- time ----

std::string nowIso(std::time_t t = std::time(nullptr))
{
    // Local time with no zone mark. The fixed-width layout matters to other code: dayOf cuts the
    // first 10 characters and displayDate picks its parts out by position.
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// The calendar day in local time, such as 2026-12-15. Sales and returns store it in their day
// column and stats compares against it, so these must keep using the same function for the daily
// totals to match.
std::string dayOf(std::time_t t = std::time(nullptr))
{
    return nowIso(t).substr(0, 10);
}

std::string displayDate(const std::string& iso)
{
    // 2026-12-15T10:15:00 -> 15.12.2026 10:15
    if (iso.size() < 16) {
        return iso;
    }
    // The seconds are dropped. Text under 16 characters has no full minute part and was returned
    // unchanged above, which also keeps substr from being called past the end.
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " + iso.substr(11, 5);
}

// ---- text ----

std::string likeEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        // These are the two LIKE wildcards and the escape character itself. The query has to name
        // the same character with ESCAPE '\', as searchProducts does; without that clause SQLite
        // would take the backslashes as ordinary text. "50%" becomes "50\%" and matches a literal
        // percent sign.
        if (c == '%' || c == '_' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    // A string of nothing but whitespace ends here. Past this point a non-blank character exists,
    // so find_last_not_of must find one too, and e is at least b.
    if (b == std::string::npos) {
        return {};
    }
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string companyName()
{
    Stmt s(db().handle(), "SELECT value FROM settings WHERE key = 'company_name'");
    // Falls back to a fixed name when the settings row is absent, so receipts and the login answer
    // have a name even without it.
    return s.step() ? s.text(0) : std::string("Orvel Demo");
}

// ---- requests ----

struct User {
    std::int64_t id;
    std::string fullName;
};

// Finds the cashier behind a request from the header "Authorization: Token <value>". The result is
// used as the owner of new sales and returns. Throws a 401 both for a missing or malformed header
// and for a token that isn't in the table, with different texts.
User requireUser(const httplib::Request& req)
{
    const std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Token ";
    // rfind with position 0 can match just at the start, so it is a prefix test that doesn't
    // search the rest of the header. The size check refuses a bare "Token " with nothing after it.
    if (h.rfind(prefix, 0) != 0 || h.size() == prefix.size()) {
        throw HttpError{401, "Учетные данные не были предоставлены."};
    }
    Stmt s(db().handle(),
           "SELECT u.id, u.full_name FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?");
    // The table holds the SHA-256 of a token, not the token, so the value received is hashed
    // before the lookup. login has to store it in the same form, or no request would match.
    s.bind(1, sha256Hex(h.substr(prefix.size())));
    if (!s.step()) {
        throw HttpError{401, "Недействительный токен."};
    }
    return {s.i64(0), s.text(1)};
}

Json parseBody(const httplib::Request& req)
{
    Json body;
    try {
        body = Json::parse(req.body);
    } catch (const Json::parse_error&) {
        throw HttpError{400, "Тело запроса не является JSON"};
    }
    // Arrays, strings and numbers are valid JSON too, but the handlers read fields with
    // body.value, which throws a type error on anything but an object. Refusing them here turns
    // that into a 400.
    if (!body.is_object()) {
        throw HttpError{400, "Тело запроса должно быть JSON-объектом"};
    }
    return body;
}

void sendJson(httplib::Response& res, const Json& body, int status = 200)
{
    // Set before dump(), which throws when a string isn't valid UTF-8. In authed that exception is
    // caught and a second sendJson replaces the status with 500.
    res.status = status;
    // With the charset named, the HTTP library leaves the body uncompressed: its brotli at
    // full strength took more time than the query behind a product search, and the answers
    // are small and go over a local network.
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

using Handler = std::function<Json(const httplib::Request&, const User&)>;

// Wraps a handler that returns Json into the form the HTTP library wants: finds the user, runs the
// handler, sends its result, and turns exceptions into JSON answers. The routes other than login
// are registered through it, so their handlers can throw HttpError at any point and needn't touch
// the response.
httplib::Server::Handler authed(Handler h)
{
    // The handler is captured by copy because the parameter h is gone once authed returns, while
    // the library keeps this lambda for as long as the server runs.
    return [h](const httplib::Request& req, httplib::Response& res) {
        try {
            const User u = requireUser(req);
            sendJson(res, h(req, u));
        } catch (const HttpError& e) {
            sendJson(res, Json{{"detail", e.detail}}, e.status);
        } catch (const std::exception& e) {
            // The exception's text goes to stderr, and the client gets a general message, so SQL
            // or file details don't end up in the answer.
            std::fprintf(stderr, "internal error: %s\n", e.what());
            sendJson(res, Json{{"detail", "Внутренняя ошибка сервера"}}, 500);
        }
    };
}

// ---- records ----

// "Футболка (M)": the product's name with its variant, when it has one.
std::string displayName(const Stmt& s, int nameCol, int variantCol)
{
    std::string name = s.text(nameCol);
    // Only SQL NULL means that there is no variant. An empty string in the column would still add
    // " ()" to the name.
    if (!s.isNull(variantCol)) {
        name += " (" + s.text(variantCol) + ")";
    }
    return name;
}

// Cash goes to the till, anything with an account to that account's balance.
void bookMoney(const std::optional<std::int64_t>& accountId, std::int64_t delta)
{
    // Adds delta, which may be negative: createSale passes the paid amount and processReturn
    // passes the refund with its sign turned. It opens no transaction of its own, so callers run
    // it inside the WriteTx that stores the sale or return; otherwise the balance and the record
    // could come apart.
    if (accountId) {
        Stmt a(db().handle(), "UPDATE accounts SET balance = balance + ? WHERE id = ?");
        a.bind(1, delta).bind(2, *accountId);
        a.run();
    } else {
        Stmt t(db().handle(), "UPDATE till SET cash = cash + ? WHERE id = 1");
        t.bind(1, delta);
        t.run();
    }
}

// Reads columns by position, so the query behind s has to select exactly kProductCols in that
// order. The caller has already stepped to a row, and the statement is left on it.
Json productRecord(Stmt& s)
{
    // id, item_id, variant_id, name, variant, sku, barcode, price, unit, is_product, stock
    Json p = Json::object();
    p["id"] = s.i64(0);
    p["item_id"] = s.i64(1);
    p["variant_id"] = s.isNull(2) ? Json(nullptr) : Json(s.i64(2));
    p["name"] = displayName(s, 3, 4);
    p["price"] = moneyNumber(s.i64(7));
    // NULL means that stock isn't tracked and goes out as null, which is different from 0. The
    // number is grams for goods sold by weight and pieces for the rest, the same units createSale
    // subtracts.
    p["stock"] = s.isNull(10) ? Json(nullptr) : Json(s.i64(10));
    p["unit"] = s.text(8);
    p["is_product"] = s.i64(9) != 0;
    p["barcode"] = s.text(6);
    p["sku"] = s.text(5);
    return p;
}

// The order is tied to the column numbers in productRecord. A column added or moved here shifts
// the fields there without an error, so the two have to change together.
const char* kProductCols = "id, item_id, variant_id, name, variant, sku, barcode, price, unit, is_product, stock";

// Builds the printable receipt from what was stored with the sale, not from the current products,
// so a later change of name or price doesn't alter an old receipt. Used for a sale just made and
// for reprints; throws a 404 when there is no such id.
Json saleReceipt(std::int64_t saleId)
{
    Stmt s(db().handle(), "SELECT s.sale_number, s.created_at, c.name, s.total, s.paid, s.payment_status "
                          "FROM sales s LEFT JOIN clients c ON c.id = s.client_id WHERE s.id = ?");
    s.bind(1, saleId);
    if (!s.step()) {
        throw HttpError{404, "Продажа не найдена"};
    }
    Json r = Json::object();
    r["company_name"] = companyName();
    r["sale_number"] = s.text(0);
    r["created_at"] = displayDate(s.text(1));
    r["client_name"] = s.isNull(2) ? Json(nullptr) : Json(s.text(2));
    Json items = Json::array();
    Stmt it(db().handle(), "SELECT name, variant, quantity, discount, total FROM sale_items WHERE sale_id = ? ORDER BY id");
    it.bind(1, saleId);
    // The items have a statement of their own, so s stays on the sale's row and its totals can
    // still be read after this loop.
    while (it.step()) {
        items.push_back(Json{{"name", displayName(it, 0, 1)},
                             {"quantity", qtyNumber(it.i64(2))},
                             {"discount_amount", moneyNumber(it.i64(3))},
                             {"total", moneyText(it.i64(4))}});
    }
    r["items"] = items;
    r["total_amount"] = moneyText(s.i64(3));
    r["paid_amount"] = moneyText(s.i64(4));
    r["status_display"] = s.text(5) == "DEBT" ? "В долг" : "Оплачено";
    return r;
}

std::int64_t saleIdFrom(const httplib::Request& req)
{
    // Group 1 of the route's regular expression, which accepts whatever has no slash in it. So the
    // text may not be a number at all, and "12abc" or a value too large for 64 bits ends in the
    // same 404 as an unknown sale.
    const std::string id = req.matches[1];
    try {
        size_t pos = 0;
        const long long v = std::stoll(id, &pos);
        if (pos == id.size()) {
            return v;
        }
    } catch (...) {
    }
    throw HttpError{404, "Продажа не найдена"};
}

// ---- endpoints ----

void login(const httplib::Request& req, httplib::Response& res)
{
    // This route has no authed wrapper, since there is no token yet, so it catches HttpError
    // itself.
    try {
        const Json body = parseBody(req);
        const auto u = body.find("username");
        const auto p = body.find("password");
        if (u == body.end() || p == body.end() || !u->is_string() || !p->is_string()) {
            throw HttpError{400, "Укажите имя пользователя и пароль"};
        }
        Stmt s(db().handle(), "SELECT id, salt, hash, full_name FROM users WHERE username = ?");
        s.bind(1, u->get<std::string>());
        const bool found = s.step();
        // An unknown user gets a dummy salt, so the password is hashed in both cases and the
        // answer for a missing name doesn't come back sooner for lack of that work. The 401 text
        // is the same too.
        const std::string salt = found ? s.text(1) : std::string(16, 'x');
        const std::string hash = passwordHash(p->get<std::string>(), salt);
        // found has to be tested first: without a row there is no stored hash to read from column
        // 2.
        if (!found || !constantTimeEqual(hash, s.text(2))) {
            throw HttpError{401, "Неверное имя пользователя или пароль"};
        }
        const std::int64_t userId = s.i64(0);
        // 32 random bytes as hex. The client gets this value once, in the answer below, and the
        // table gets just its hash, so a lost token can't be read back from the database. Each
        // login adds a row, and earlier tokens of the user stay valid.
        const std::string token = toHex(randomBytes(32));
        Stmt ins(db().handle(), "INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)");
        ins.bind(1, sha256Hex(token)).bind(2, userId).bind(3, nowIso());
        ins.run();
        // s is still on the user's row here, and full_name is read from it, so it mustn't be
        // stepped or reset before this point.
        sendJson(res, Json{{"token", token},
                           {"company_name", companyName()},
                           {"user", Json{{"id", userId}, {"username", u->get<std::string>()}, {"full_name", s.text(3)}}}});
    } catch (const HttpError& e) {
        sendJson(res, Json{{"detail", e.detail}}, e.status);
    }
}

Json stats(const httplib::Request&, const User&)
{
    const std::string today = dayOf();
    // COALESCE turns the NULL that SUM gives over no rows into 0 for a day without sales. The cash
    // sum tests payment_status as well as the method, because createSale stores debts with the
    // method CASH though no money came in.
    Stmt s(db().handle(), "SELECT COALESCE(SUM(total), 0), COUNT(*), "
                          "COALESCE(SUM(CASE WHEN payment_status = 'PAID' AND payment_method = 'CASH' THEN paid END), 0) "
                          "FROM sales WHERE day = ?");
    s.bind(1, today);
    s.step();
    const std::int64_t total = s.i64(0);
    const std::int64_t count = s.i64(1);
    std::int64_t cash = s.i64(2);
    // Refunds with no account were paid out of the till by bookMoney, so they come off the day's
    // cash. They count on the day of the return, whatever day the sale was made, so the result can
    // be negative: 100.00 sold today and 150.00 refunded for an older sale gives "-50.00".
    Stmt r(db().handle(), "SELECT COALESCE(SUM(refund), 0) FROM returns WHERE day = ? AND account_id IS NULL");
    r.bind(1, today);
    r.step();
    cash -= r.i64(0);
    return Json{{"total_sales", moneyText(total)}, {"receipt_count", count}, {"cash_in_drawer", moneyText(cash)}};
}

Json metadata(const httplib::Request&, const User&)
{
    // Everything the sale screen offers for choice, in one answer. The ids sent here are the ones
    // createSale expects back as client_id, courier_id, warehouse_id and account_id.
    Json out = Json::object();
    Json clients = Json::array();
    Stmt c(db().handle(), "SELECT id, name, phone FROM clients ORDER BY name");
    while (c.step()) {
        clients.push_back(Json{{"id", c.i64(0)}, {"name", c.text(1)}, {"phone", c.text(2)}});
    }
    Json couriers = Json::array();
    Stmt k(db().handle(), "SELECT id, name FROM couriers ORDER BY id");
    while (k.step()) {
        couriers.push_back(Json{{"id", k.i64(0)}, {"name", k.text(1)}});
    }
    Json warehouses = Json::array();
    Stmt w(db().handle(), "SELECT id, name, is_default FROM warehouses ORDER BY id");
    while (w.step()) {
        warehouses.push_back(Json{{"id", w.i64(0)}, {"name", w.text(1)}, {"is_default", w.i64(2) != 0}});
    }
    Json accounts = Json::array();
    Stmt a(db().handle(), "SELECT id, name, balance, is_default FROM accounts ORDER BY id");
    while (a.step()) {
        accounts.push_back(Json{{"id", a.i64(0)}, {"name", a.text(1)}, {"balance", moneyText(a.i64(2))},
                                {"is_default", a.i64(3) != 0}});
    }
    out["clients"] = clients;
    out["couriers"] = couriers;
    out["warehouses"] = warehouses;
    out["accounts"] = accounts;
    return out;
}

Json searchProducts(const httplib::Request& req, const User&)
{
    const std::string q = req.get_param_value("q");
    const std::string t = trim(q);
    Json products = Json::array();
    // Without this exit a blank query would become the pattern "%%", which matches every name.
    if (t.empty()) {
        return Json{{"products", products}};
    }
    {
        // An exact barcode or SKU is tried first, so a scanned code gives that product alone and
        // not the names that happen to contain the digits. ?1 is used twice and bound once.
        Stmt s(db().handle(), (std::string("SELECT ") + kProductCols +
                               " FROM products WHERE barcode = ?1 OR sku = ?1 ORDER BY id LIMIT 50").c_str());
        s.bind(1, t);
        while (s.step()) {
            products.push_back(productRecord(s));
        }
    }
    if (products.empty()) {
        // LIKE in SQLite ignores case for ASCII letters only, so Cyrillic names are compared
        // through the name_lc column, with the query lowered by lowerUtf8 before escaping. Runs
        // only when the exact lookup found nothing.
        Stmt s(db().handle(), (std::string("SELECT ") + kProductCols +
                               " FROM products WHERE name_lc LIKE ?1 ESCAPE '\\' ORDER BY name, id LIMIT 50").c_str());
        s.bind(1, "%" + likeEscape(lowerUtf8(t)) + "%");
        while (s.step()) {
            products.push_back(productRecord(s));
        }
    }
    return Json{{"products", products}};
}

bool exists(const char* table, std::int64_t id)
{
    // A table name can't be a bound parameter, so it is pasted into the SQL. Callers pass literals
    // from the code; text from a request must not get here.
    Stmt s(db().handle(), (std::string("SELECT 1 FROM ") + table + " WHERE id = ?").c_str());
    s.bind(1, id);
    return s.step();
}


std::string nextSaleNumber()
{
    // The number is worked out from the highest id so far, so it has to be read in the same write
    // transaction that inserts the sale. Outside it, two cashiers could read the same maximum and
    // get the same number. An empty table gives 1.
    Stmt s(db().handle(), "SELECT COALESCE(MAX(id), 0) + 1 FROM sales");
    s.step();
    return saleNumber(s.i64(0));
}

// Checks the request, then in one write transaction prices the lines, takes the stock, stores the
// sale with its items and books the money. An error on a later line throws before commit, after
// earlier lines have already lowered stock, so the stock changes must stay inside the transaction
// with everything else.
Json createSale(const httplib::Request& req, const User& user)
{
    const Json body = parseBody(req);
    const auto clientId = optId(body, "client_id");
    const auto courierId = optId(body, "courier_id");
    auto warehouseId = optId(body, "warehouse_id");
    auto accountId = optId(body, "account_id");
    const std::string status = body.value("payment_status", std::string("PAID"));
    const std::string method = body.value("payment_method", std::string("CASH"));
    if (status != "PAID" && status != "DEBT") {
        throw HttpError{400, "payment_status должен быть PAID или DEBT"};
    }
    if (method != "CASH" && method != "CARD") {
        throw HttpError{400, "payment_method должен быть CASH или CARD"};
    }
    const auto items = body.find("items");
    if (items == body.end() || !items->is_array() || items->empty()) {
        throw HttpError{400, "В продаже нет товаров"};
    }
    // A debt has to be owed by someone, so it needs a client. This and the checks above need no
    // database and come before the write transaction opens, so a malformed request doesn't hold up
    // other writers.
    if (status == "DEBT" && !clientId) {
        throw HttpError{400, "Для продажи в долг нужен клиент"};
    }

    WriteTx tx(db());
    if (clientId && !exists("clients", *clientId)) {
        throw HttpError{400, "Клиент не найден"};
    }
    if (courierId && !exists("couriers", *courierId)) {
        throw HttpError{400, "Курьер не найден"};
    }
    if (warehouseId && !exists("warehouses", *warehouseId)) {
        throw HttpError{400, "Склад не найден"};
    }
    if (!warehouseId) {
        // With no warehouse in the request the one marked default is taken, or the lowest id if
        // none is marked. With no warehouses at all the sale is stored with NULL.
        Stmt w(db().handle(), "SELECT id FROM warehouses ORDER BY is_default DESC, id LIMIT 1");
        if (w.step()) {
            warehouseId = w.i64(0);
        }
    }
    if (accountId && !exists("accounts", *accountId)) {
        throw HttpError{400, "Счет не найден"};
    }
    // A paid card sale needs an account to receive the money, so the default one is filled in.
    // Cash sales and debts keep what the request said, and it is stored with the sale, but
    // bookMoney isn't given that account.
    if (status == "PAID" && method == "CARD" && !accountId) {
        Stmt a(db().handle(), "SELECT id FROM accounts ORDER BY is_default DESC, id LIMIT 1");
        if (a.step()) {
            accountId = a.i64(0);
        }
    }

    // What a line needs after the product's row has been released. The lines are collected first
    // because the sale row, which their sale_id points to, can be inserted only once the total is
    // known.
    struct Line {
        std::int64_t productId, qty, price, discount, total;
        std::string name, sku;
        std::optional<std::string> variant;
    };
    std::vector<Line> lines;
    std::int64_t total = 0;
    // IS and not =, because a product without variants has NULL in variant_id, and in SQL NULL =
    // NULL isn't true. With IS, one query serves both cases.
    Stmt find(db().handle(), "SELECT id, name, variant, sku, price, unit, is_product, stock FROM products "
                             "WHERE item_id = ? AND variant_id IS ?");
    Stmt dec(db().handle(), "UPDATE products SET stock = stock - ? WHERE id = ?");
    for (const auto& it : *items) {
        if (!it.is_object() || !it.contains("item_id") || !it["item_id"].is_number_integer()) {
            throw HttpError{400, "У позиции нет item_id"};
        }
        // A missing variant_id is treated as null, and so finds the product that has no variant.
        const Json variant = it.value("variant_id", Json(nullptr));
        if (!variant.is_null() && !variant.is_number_integer()) {
            throw HttpError{400, "variant_id должен быть целым числом или null"};
        }
        const std::int64_t qty = toMilli(it.value("quantity", Json(nullptr)), "quantity");
        const std::int64_t discount = it.contains("discount") ? toMinor(it["discount"], "discount") : 0;
        if (qty <= 0) {
            throw HttpError{400, "Количество должно быть больше нуля"};
        }
        find.bind(1, it["item_id"].get<std::int64_t>());
        // The cast on the empty side gives both branches one type: an empty optional binds NULL,
        // and a number binds itself.
        find.bind(2, variant.is_null() ? std::optional<std::int64_t>() : variant.get<std::int64_t>());
        if (!find.step()) {
            find.reset();
            throw HttpError{400, "Товар не найден: " + it["item_id"].dump()};
        }
        // The fields go in the order of the struct, with the total left at 0 until the discount is
        // applied below. Name, SKU and price are copied so that the sale keeps them as they were
        // today.
        Line l{find.i64(0), qty, find.i64(4), discount, 0, find.text(1), find.text(3),
               find.isNull(2) ? std::nullopt : std::optional<std::string>(find.text(2))};
        const bool weight = find.text(5) == "KG";
        const bool isProduct = find.i64(6) != 0;
        const auto stock = find.opt(7);
        // find was stopped on its row, and SQLite refuses new bindings on a statement that is
        // still running, so it is reset before the next item. Its columns can't be read after
        // this, which is why they are copied out above.
        find.reset();
        // Quantities are in thousandths, so whole pieces are multiples of 1000: 2000 is two
        // pieces, and 1500 is refused for goods not sold by KG.
        if (!weight && qty % 1000 != 0) {
            throw HttpError{400, "Штучный товар продается только целыми единицами: " + l.name};
        }
        // Stock: pieces, or grams for goods by weight; the quantity in thousandths is grams for kg.
        const std::int64_t need = weight ? qty : qty / 1000;
        // Services and products with NULL stock skip both the check and the subtraction.
        // processReturn uses the same two conditions when it puts goods back.
        if (isProduct && stock) {
            if (*stock < need) {
                // moneyText serves here to print kilograms: grams / 10 are hundredths of a
                // kilogram, so 1259 g gives 125 and prints as "1.25". The division cuts down, so
                // the text doesn't promise more than there is.
                throw HttpError{400, "Недостаточно товара «" + l.name + "» на складе: доступно " +
                                         (weight ? moneyText(*stock / 10) + " кг" : std::to_string(*stock) + " шт.")};
            }
            // Subtracted at once and not after the loop, so a second line with the same product
            // sees what is left. With 5 in stock and two lines of 3, the second finds 2 and is
            // refused.
            dec.bind(1, need).bind(2, l.productId);
            dec.run();
        }
        // The price is the shop's, not the client's.
        l.total = mulDiv(l.price, qty, 1000) - discount;
        // For 1.5 kg at 120.50 the line is 12050 * 1500 / 1000 = 18075, and a discount of 5.00
        // makes it 17575. The discount is an amount for the whole line, not per unit and not a
        // percentage.
        total += l.total;
        lines.push_back(std::move(l));
    }
    // A sale is either paid in full or not at all here; a debt starts with 0 paid.
    const std::int64_t paid = status == "PAID" ? total : 0;
    const std::string number = nextSaleNumber();
    const std::string now = nowIso();
    Stmt ins(db().handle(), "INSERT INTO sales (sale_number, created_at, day, client_id, courier_id, warehouse_id, "
                            "account_id, payment_status, payment_method, status, total, paid, owner_id) "
                            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The status goes into both payment_status and status. A debt is stored with the method CASH
    // whatever the request said, and queries on the method must test payment_status too.
    ins.bind(1, number).bind(2, now).bind(3, dayOf()).bind(4, clientId).bind(5, courierId).bind(6, warehouseId)
        .bind(7, accountId).bind(8, status).bind(9, status == "DEBT" ? std::string("CASH") : method)
        .bind(10, status).bind(11, total).bind(12, paid).bind(13, user.id);
    ins.run();
    // Read before the items are inserted, since those inserts create ids of their own on the same
    // connection.
    const std::int64_t saleId = db().lastId();
    Stmt li(db().handle(), "INSERT INTO sale_items (sale_id, product_id, name, variant, sku, quantity, price, "
                           "discount, total) VALUES (?,?,?,?,?,?,?,?,?)");
    for (const auto& l : lines) {
        li.bind(1, saleId).bind(2, l.productId).bind(3, l.name);
        if (l.variant) {
            li.bind(4, *l.variant);
        } else {
            // li is reused for all lines, and SQLite keeps old bindings between runs. NULL has to
            // be bound explicitly, or a line without a variant would take the variant of the line
            // before it.
            li.bind(4, std::nullopt);
        }
        li.bind(5, l.sku).bind(6, l.qty).bind(7, l.price).bind(8, l.discount).bind(9, l.total);
        li.run();
    }
    if (status == "PAID") {
        // Card money goes to the account, cash to the till, even if the request named an account
        // for a cash sale. Debts book nothing, because nothing was paid.
        bookMoney(method == "CARD" ? accountId : std::nullopt, paid);
    }
    tx.commit();
    // Built after the commit by reading the stored rows, so the cashier's receipt and a later
    // reprint come from the same code and data.
    return Json{{"receipt", saleReceipt(saleId)}};
}

// The newest sales first, by id. The limit is 1000 when missing or not a number, and otherwise is
// held between 1 and 200000, so 0 becomes 1.
Json salesList(const httplib::Request& req, const User&)
{
    int limit = 1000;
    if (req.has_param("limit")) {
        try {
            limit = std::clamp(std::stoi(req.get_param_value("limit")), 1, 200000);
        } catch (...) {
        }
    }
    // LEFT JOIN keeps sales without a client, whose name is then replaced with a general one
    // below. The join to users is a plain one, so a sale shows up only while its cashier's row
    // exists.
    Stmt s(db().handle(),
           "SELECT s.id, s.sale_number, s.created_at, c.name, c.phone, s.status, s.payment_status, s.total, s.paid, "
           "u.full_name FROM sales s LEFT JOIN clients c ON c.id = s.client_id JOIN users u ON u.id = s.owner_id "
           "ORDER BY s.id DESC LIMIT ?");
    s.bind(1, limit);
    Json sales = Json::array();
    while (s.step()) {
        const std::int64_t total = s.i64(7), paid = s.i64(8);
        // The remainder is cut off at 0, so an amount paid above the total shows as nothing owed
        // and not as a negative debt.
        sales.push_back(Json{{"id", s.i64(0)},
                             {"sale_number", s.text(1)},
                             {"date", displayDate(s.text(2))},
                             {"client_name", s.isNull(3) ? std::string("Обычный покупатель") : s.text(3)},
                             {"client_phone", s.isNull(4) ? Json(nullptr) : Json(s.text(4))},
                             {"status", s.text(5)},
                             {"payment_status", s.text(6)},
                             {"total_amount", moneyText(total)},
                             {"paid_amount", moneyText(paid)},
                             {"is_fully_paid", paid >= total},
                             {"remaining_amount", moneyNumber(std::max<std::int64_t>(0, total - paid))},
                             {"owner_name", s.text(9)}});
    }
    return Json{{"sales", sales}};
}

Json saleDetail(const httplib::Request& req, const User&)
{
    const std::int64_t id = saleIdFrom(req);
    Stmt s(db().handle(),
           "SELECT s.sale_number, s.status, s.payment_status, s.created_at, s.total, s.paid, c.name, c.phone, "
           "u.full_name FROM sales s LEFT JOIN clients c ON c.id = s.client_id JOIN users u ON u.id = s.owner_id "
           "WHERE s.id = ?");
    s.bind(1, id);
    if (!s.step()) {
        throw HttpError{404, "Продажа не найдена"};
    }
    Json items = Json::array();
    Stmt it(db().handle(), "SELECT name, variant, quantity, price, discount, total FROM sale_items WHERE sale_id = ? ORDER BY id");
    it.bind(1, id);
    while (it.step()) {
        const std::int64_t gross = mulDiv(it.i64(3), it.i64(2), 1000);
        // The percentage is worked back from the stored amount, to two decimals. For a discount of
        // 500 on a gross of 18075, 500 * 10000 / 18075 is 276.6, rounds to 277 and gives 2.77. A
        // line whose gross is 0 gets 0 and avoids a division by zero.
        const double pct = gross > 0 ? std::round(static_cast<double>(it.i64(4)) * 10000.0 / gross) / 100.0 : 0.0;
        items.push_back(Json{{"name", it.text(0)},
                             {"variant", it.isNull(1) ? Json(nullptr) : Json(it.text(1))},
                             {"quantity", qtyNumber(it.i64(2))},
                             {"price", moneyText(it.i64(3))},
                             {"discount_percent", pct},
                             {"total_price", moneyText(it.i64(5))}});
    }
    const std::int64_t total = s.i64(4), paid = s.i64(5);
    Json sale{{"id", id},
              {"sale_number", s.text(0)},
              {"status", s.text(1)},
              {"payment_status", s.text(2)},
              {"created_at", displayDate(s.text(3))},
              {"items", items},
              {"total_amount", moneyText(total)},
              {"paid_amount", moneyText(paid)},
              {"remaining_amount", moneyNumber(std::max<std::int64_t>(0, total - paid))},
              {"client_name", s.isNull(6) ? std::string("Обычный покупатель") : s.text(6)},
              {"client_phone", s.isNull(7) ? Json(nullptr) : Json(s.text(7))},
              {"owner_name", s.text(8)}};
    return Json{{"sale", sale}};
}

Json receipt(const httplib::Request& req, const User&)
{
    return Json{{"receipt", saleReceipt(saleIdFrom(req))}};
}

// Finds a sale by the number as a person types it: spaces around it, a leading # and letter case
// don't matter, and the "S-" may be left out. "# 42" is trimmed to "42" and tried as 42 and as
// S-42.
std::optional<std::int64_t> findSaleByNumber(std::string q)
{
    q = trim(q);
    if (!q.empty() && q[0] == '#') {
        q = trim(q.substr(1));
    }
    Stmt s(db().handle(), "SELECT id FROM sales WHERE sale_number = ?1 COLLATE NOCASE OR sale_number = 'S-' || ?1");
    s.bind(1, q);
    if (s.step()) {
        return s.i64(0);
    }
    return std::nullopt;
}

Json returnSearch(const httplib::Request& req, const User&)
{
    const auto id = findSaleByNumber(req.get_param_value("q"));
    if (!id) {
        throw HttpError{404, "Продажа не найдена"};
    }
    Stmt s(db().handle(), "SELECT sale_number, status, total FROM sales WHERE id = ?");
    s.bind(1, *id);
    // The id came from the lookup just above, so the row is taken to be there and the result of
    // step isn't tested.
    s.step();
    Json items = Json::array();
    Stmt it(db().handle(), "SELECT id, name, variant, quantity, total, returned FROM sale_items WHERE sale_id = ? ORDER BY id");
    it.bind(1, *id);
    while (it.step()) {
        const std::string name = displayName(it, 1, 2);
        const std::int64_t qty = it.i64(3);
        // The unit price actually paid, discount included, so refunds cannot exceed what was paid.
        const double unit = qty > 0 ? std::round(static_cast<double>(it.i64(4)) * 1000.0 / qty) / 100.0 : 0.0;
        // The item id sent here is what processReturn expects back as a key of its items object.
        // The price comes from the line's total: 9000 for a quantity of 3000 is 9000 * 1000 / 3000
        // = 3000 minor units, sent as 30.0.
        items.push_back(Json{{"id", it.i64(0)},
                             {"name", name},
                             {"price", unit},
                             {"quantity_sold", qtyNumber(qty)},
                             {"returned_quantity", qtyNumber(it.i64(5))},
                             {"max_returnable", qtyNumber(qty - it.i64(5))}});
    }
    return Json{{"sale", Json{{"id", *id}, {"sale_number", s.text(0)}, {"status", s.text(1)},
                              {"total_amount", moneyText(s.i64(2))}}},
                {"items", items}};
}

// Takes items as an object of sale item id to quantity, such as {"17": 2}. In one write
// transaction it checks each line against what is left to return, records the return, raises the
// returned counts, puts the goods back and pays out the refund.
Json processReturn(const httplib::Request& req, const User& user)
{
    const Json body = parseBody(req);
    const auto saleIdIt = body.find("sale_id");
    if (saleIdIt == body.end() || !saleIdIt->is_number_integer()) {
        throw HttpError{400, "Не указана продажа"};
    }
    const std::int64_t saleId = saleIdIt->get<std::int64_t>();
    const auto items = body.find("items");
    if (items == body.end() || !items->is_object() || items->empty()) {
        throw HttpError{400, "Не выбраны товары для возврата"};
    }
    // A missing refund_amount means 0: goods are taken back and no money is paid. It may be less
    // than the value of the goods but not more, which is checked once that value is known.
    const std::int64_t refund = toMinor(body.value("refund_amount", Json(0.0)), "refund_amount");
    const auto accountId = optId(body, "account_id");
    const auto reasonIt = body.find("reason");
    const std::string reason = reasonIt != body.end() && reasonIt->is_string() ? reasonIt->get<std::string>() : "";
    if (refund < 0) {
        throw HttpError{400, "Сумма возврата не может быть отрицательной"};
    }

    WriteTx tx(db());
    if (!exists("sales", saleId)) {
        throw HttpError{404, "Продажа не найдена"};
    }
    if (accountId && !exists("accounts", *accountId)) {
        throw HttpError{400, "Счет не найден"};
    }
    // One checked line. qty is in thousandths as sold, while restock is the same amount in the
    // units of the stock column, and value is its share of what the line cost.
    struct Ret {
        std::int64_t itemId, productId, qty, restock, value;
        std::string name, sku;
    };
    std::vector<Ret> rets;
    std::set<std::int64_t> seen;
    std::int64_t value = 0;
    Stmt find(db().handle(), "SELECT si.product_id, si.quantity, si.returned, si.total, si.name, si.variant, si.sku, "
                             "p.unit FROM sale_items si JOIN products p ON p.id = si.product_id "
                             "WHERE si.id = ? AND si.sale_id = ?");
    for (auto it = items->begin(); it != items->end(); ++it) {
        std::int64_t itemId = 0;
        try {
            size_t pos = 0;
            // JSON keys are strings, so the id is parsed here. Trailing characters are turned into
            // an exception by the throw, so they share the answer given to text that isn't a
            // number.
            itemId = std::stoll(it.key(), &pos);
            if (pos != it.key().size()) {
                throw 0;
            }
        } catch (...) {
            throw HttpError{400, "Неизвестная позиция: " + it.key()};
        }
        const std::int64_t qty = toMilli(it.value(), "quantity");
        // A zero means the cashier left this line alone, so it is skipped without an error. If
        // that leaves nothing, the check after the loop refuses the return.
        if (qty <= 0) {
            continue;
        }
        // Both ids are bound, so an item that exists but belongs to another sale isn't found and
        // can't be returned through this one.
        find.bind(1, itemId).bind(2, saleId);
        if (!find.step()) {
            find.reset();
            throw HttpError{400, "Позиция не из этой продажи: " + it.key()};
        }
        const std::int64_t sold = find.i64(1), returned = find.i64(2), lineTotal = find.i64(3);
        const std::string name = displayName(find, 4, 5);
        const bool weight = find.text(7) == "KG";
        // Stock is in grams for goods by weight, in pieces otherwise.
        Ret r{itemId, find.i64(0), qty, weight ? qty : qty / 1000, mulDiv(lineTotal, qty, sold), name, find.text(6)};
        find.reset();
        if (!seen.insert(itemId).second) {
            // "5" and "05" name the same line; counted once each they could return more than was sold.
            throw HttpError{400, "Позиция указана дважды: " + name};
        }
        // Measured against what earlier returns have left. With 3000 sold and 1000 already
        // returned, 2000 passes and 3000 is refused. The counts are read inside the write
        // transaction, so another return can't slip in between this check and the update.
        if (qty > sold - returned) {
            throw HttpError{400, "Нельзя вернуть больше, чем осталось: " + name};
        }
        if (!weight && qty % 1000 != 0) {
            throw HttpError{400, "Штучный товар возвращается только целыми единицами: " + name};
        }
        // The share is taken from the line's total after discount: for 3 pieces sold for 100.00,
        // returning one is worth 10000 * 1000 / 3000 = 3333, or 33.33.
        value += r.value;
        rets.push_back(std::move(r));
    }
    if (rets.empty()) {
        throw HttpError{400, "Не выбраны товары для возврата"};
    }
    if (refund > value) {
        throw HttpError{400, "Сумма возврата " + moneyText(refund) + " больше стоимости товаров " + moneyText(value)};
    }
    const std::string now = nowIso();
    Stmt ins(db().handle(), "INSERT INTO returns (sale_id, created_at, day, refund, account_id, reason, owner_id) "
                            "VALUES (?,?,?,?,?,?,?)");
    ins.bind(1, saleId).bind(2, now).bind(3, dayOf()).bind(4, refund).bind(5, accountId).bind(6, reason).bind(7, user.id);
    ins.run();
    const std::int64_t returnId = db().lastId();
    Stmt ri(db().handle(), "INSERT INTO return_items (return_id, sale_item_id, quantity, total) VALUES (?,?,?,?)");
    // This running count is what the check above and max_returnable in returnSearch rely on, so it
    // has to change together with the return_items rows.
    Stmt upd(db().handle(), "UPDATE sale_items SET returned = returned + ? WHERE id = ?");
    // The conditions mirror those in createSale: services and goods without tracked stock weren't
    // reduced by the sale and mustn't grow by the return. They look at the product as it is now,
    // not as it was when sold.
    Stmt restock(db().handle(), "UPDATE products SET stock = stock + ? WHERE id = ? AND stock IS NOT NULL "
                                "AND is_product = 1");
    Json receiptItems = Json::array();
    for (const auto& r : rets) {
        ri.bind(1, returnId).bind(2, r.itemId).bind(3, r.qty).bind(4, r.value);
        ri.run();
        upd.bind(1, r.qty).bind(2, r.itemId);
        upd.run();
        restock.bind(1, r.restock).bind(2, r.productId);
        restock.run();
        receiptItems.push_back(Json{{"name", r.name}, {"sku", r.sku}, {"quantity", qtyNumber(r.qty)},
                                    {"total", moneyText(r.value)}});
    }
    // The refund leaves the account named in the request, or the till if none was. The way the
    // sale was paid isn't consulted.
    bookMoney(accountId, -refund);
    Stmt st(db().handle(), "SELECT s.sale_number, c.name FROM sales s LEFT JOIN clients c ON c.id = s.client_id WHERE s.id = ?");
    st.bind(1, saleId);
    st.step();
    // Put together from the lines at hand, while the transaction is still open, so a failure in
    // reading for it stops the return before it is committed.
    Json receipt{{"company_name", companyName()},
                 {"sale_number", st.text(0)},
                 {"created_at", displayDate(now)},
                 {"client_name", st.isNull(1) ? Json(nullptr) : Json(st.text(1))},
                 {"items", receiptItems},
                 {"refund_amount", moneyText(refund)},
                 {"reason", reason}};
    tx.commit();
    return Json{{"receipt", receipt}};
}

} // namespace

// Seeding lives in its own file.
void seedDemo(Db& db, const std::string& user, const std::string& password, int history);

namespace {

std::string defaultDataDir()
{
#ifdef _WIN32
    const char* base = std::getenv("APPDATA");
    return std::string(base ? base : ".") + "\\orvel-backoffice";
#else
    // An XDG_DATA_HOME that is set but empty counts as unset, so the path falls back to HOME and
    // not to the root directory.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        return std::string(x) + "/orvel-backoffice";
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/orvel-backoffice";
#endif
}

// Returns 2, the exit code for a wrong command line, which main also uses when the seeding
// variables are missing. Failures at startup give 1.
int usage()
{
    std::cerr << "usage: orvel-backoffice [--data-dir DIR] [--host ADDR] [--port N] [--seed] [--history N]\n"
                 "                        [--cert FILE --key FILE]\n"
                 "  --seed reads the demo cashier from ORVEL_DEMO_USER and ORVEL_DEMO_PASSWORD\n";
    return 2;
}

// When the current request began. Pre-routing handler and logger run on the same worker thread for
// a request, so one value per thread is enough, and parallel requests don't overwrite each
// other's.
thread_local std::chrono::steady_clock::time_point t_start;

} // namespace

int main(int argc, char** argv)
{
    std::string dataDir = defaultDataDir();
    std::string host = "127.0.0.1";
    std::string certFile, keyFile;
    int port = 8443;
    bool seed = false;
    int history = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the value after an option and moves i past it, so the loop doesn't read it as an
        // option. When it is missing the exception leads to the usage text, as does a value that
        // stoi can't read.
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
    try {
    std::filesystem::create_directories(dataDir);
    g_dbPath = (std::filesystem::path(dataDir) / "backoffice.sqlite3").string();
    {
        // Runs before seeding and before the server starts, so the tables are there for the first
        // request. This also opens the main thread's connection, after g_dbPath has been set.
        createSchema(db());
        if (seed) {
            const char* u = std::getenv("ORVEL_DEMO_USER");
            const char* p = std::getenv("ORVEL_DEMO_PASSWORD");
            // Empty values are refused like missing ones, so no cashier is made with a blank name
            // or password. The variables keep the password out of the command line, where other
            // processes could list it.
            if (!u || !p || !*u || !*p) {
                std::cerr << "--seed needs ORVEL_DEMO_USER and ORVEL_DEMO_PASSWORD\n";
                return 2;
            }
            const auto t0 = std::chrono::steady_clock::now();
            seedDemo(db(), u, p, history);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
            std::cout << "seeded in " << ms.count() << " ms" << std::endl;
        }
    }
    std::string caFile;
    // A certificate and its key belong together, so if either is missing both are replaced with
    // the pair from ensureCertificates in the data directory. caFile stays empty when the user
    // gave both, and then no CA path is printed below.
    if (certFile.empty() || keyFile.empty()) {
        const auto files = orvel::tls::ensureCertificates(dataDir);
        certFile = files.serverCert;
        keyFile = files.serverKey;
        caFile = files.caCert;
    }
    httplib::SSLServer server(certFile.c_str(), keyFile.c_str());
    // The library reports a bad certificate or key here and not by an exception, so it has to be
    // asked before the server is used.
    if (!server.is_valid()) {
        std::cerr << "cannot load the TLS certificate or key\n";
        return 1;
    }
    // Headers and body go out in separate writes; without this, Nagle and the
    // peer's delayed ACK hold every answer back by about 40 ms.
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        t_start = std::chrono::steady_clock::now();
        // Unhandled tells the library to go on to the routes; the handler is here just to note the
        // time.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t_start);
        // The path only: no headers (the token) and no bodies (the password).
        std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), req.path.c_str(), res.status, us.count() / 1000.0);
    });
    server.Post("/api/auth/login/", login);
    server.Get("/api/cashier/stats/", authed(stats));
    server.Get("/api/cashier/metadata/", authed(metadata));
    server.Get("/api/cashier/products/search/", authed(searchProducts));
    server.Post("/api/cashier/sales/create/", authed(createSale));
    server.Get("/api/cashier/sales/", authed(salesList));
    // Since [^/]+ can't cross a slash, this route doesn't also match the receipt path on the next
    // line. The captured part reaches the handlers through saleIdFrom.
    server.Get(R"(/api/cashier/sales/([^/]+)/)", authed(saleDetail));
    server.Get(R"(/api/cashier/sales/([^/]+)/receipt/)", authed(receipt));
    server.Get("/api/cashier/returns/search/", authed(returnSearch));
    server.Post("/api/cashier/returns/process/", authed(processReturn));

    if (port == 0) {
        // Port 0 lets the system pick a free one. The number is stored back into port, so the
        // "listening" line below shows the one really in use.
        port = server.bind_to_any_port(host.c_str());
    } else if (!server.bind_to_port(host.c_str(), port)) {
        std::cerr << "cannot listen on " << host << ":" << port << "\n";
        return 1;
    }
    if (!caFile.empty()) {
        std::cout << "CA certificate: " << caFile << std::endl;
    }
    std::cout << "listening https://" << host << ":" << port << "/api" << std::endl;
    // Blocks here serving requests until the server stops. Binding was done separately above, so
    // that the address could be printed first.
    server.listen_after_bind();
    } catch (const std::exception& e) {
        std::cerr << "orvel-backoffice: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
