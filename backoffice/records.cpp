/*
 * Holds the queries and bookings that several routes share, each on its own statements from db().
 * A sale that cannot be found, or an id that is no number, leaves as an HttpError with status 404,
 * so a handler can use the results without checking them again.
 */
#include "records.h"

#include "clock.h"
#include "money.h"

namespace orvel::bo {

std::string companyName() {
    Stmt s(db(), "SELECT value FROM settings WHERE key = 'company_name'");
    return s.step() ? s.text(0) : std::string("Orvel Demo");
}

std::string displayName(const Stmt& s, int nameCol, int variantCol) {
    std::string name = s.text(nameCol);
    if (!s.isNull(variantCol)) {
        name += " (" + s.text(variantCol) + ")";
    }
    return name;
}

// The sum is worked out inside the UPDATE, so no other change can fall between a read and a write.
// A negative delta takes money out. The account must exist: an unknown id matches no row.
void bookMoney(const std::optional<std::int64_t>& accountId, std::int64_t delta) {
    if (accountId) {
        Stmt a(db(), "UPDATE accounts SET balance = balance + ? WHERE id = ?");
        a.bind(1, delta).bind(2, *accountId);
        a.run();
    } else {
        Stmt t(db(), "UPDATE till SET cash = cash + ? WHERE id = 1");
        t.bind(1, delta);
        t.run();
    }
}

Json saleReceipt(std::int64_t saleId) {
    // The LEFT JOIN keeps a sale without a client; its name is then NULL and goes out as a JSON
    // null.
    Stmt s(db(), "SELECT s.sale_number, s.created_at, c.name, s.total, s.paid, s.payment_status "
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
    Stmt it(db(),
            "SELECT name, variant, quantity, discount, total FROM sale_items WHERE sale_id = ? ORDER BY id");
    it.bind(1, saleId);
    while (it.step()) {
        items.push_back(Json{{"name", displayName(it, 0, 1)},
                             {"quantity", money::quantityNumber(it.i64(2))},
                             {"discount_amount", money::number(it.i64(3))},
                             {"total", money::text(it.i64(4))}});
    }
    r["items"] = items;
    r["total_amount"] = money::text(s.i64(3));
    r["paid_amount"] = money::text(s.i64(4));
    // Only DEBT is shown as owed; any other status reads as paid.
    r["status_display"] = s.text(5) == "DEBT" ? "В долг" : "Оплачено";
    return r;
}

std::int64_t saleIdFrom(const httplib::Request& req) {
    const std::string id = req.matches[1];
    try {
        size_t pos = 0;
        const long long v = std::stoll(id, &pos);
        // stoll stops at the first character that is no digit, so "12a" would pass as 12 without
        // this test. A number too large for it throws and ends in the same 404.
        if (pos == id.size()) {
            return v;
        }
    } catch (...) {
    }
    throw HttpError{404, "Продажа не найдена"};
}

bool exists(const char* table, std::int64_t id) {
    // A table name cannot be a bound parameter, so it becomes part of the SQL and must be a
    // constant of the program, not text from a request.
    Stmt s(db(), (std::string("SELECT 1 FROM ") + table + " WHERE id = ?").c_str());
    s.bind(1, id);
    return s.step();
}

} // namespace orvel::bo
