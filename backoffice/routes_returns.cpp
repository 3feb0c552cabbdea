/*
 * Finds a sale by its receipt number and takes goods back from it, line by line. The search shows
 * what is left of each line and at what price; the return request then names line ids with
 * quantities. Processing checks every line, works out what the goods are worth and how much money
 * may go back, and only then writes the return, the sale's running totals, the lines, the stock
 * and the money. Both halves derive values from the returned count on the sale lines and round it
 * the same way, so those formulas must change together.
 */
#include "clock.h"
#include "db.h"
#include "http.h"
#include "idempotency.h"
#include "money.h"
#include "records.h"
#include "routes.h"
#include "text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace orvel::bo {

namespace {

// Takes the full number in either letter case, or just its digits with or without a leading #. A
// number that matches no sale gives nullopt, which returnSearch turns into a 404.
std::optional<std::int64_t> findSaleByNumber(std::string q) {
    q = trim(q);
    if (!q.empty() && q[0] == '#') {
        q = trim(q.substr(1));
    }
    // "42" and "#42" are the number printed on receipt S-000042.
    std::string padded = q;
    // Padding stops at six digits: "42" becomes "000042" and finds S-000042, while "1234567" stays
    // as typed and is tried as S-1234567 through ?1. Text with anything but digits in it is not
    // padded.
    if (!q.empty() && q.size() < 7 &&
        std::all_of(q.begin(), q.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        padded = std::string(6 - std::min<std::size_t>(6, q.size()), '0') + q;
    }
    Stmt s(db(), "SELECT id FROM sales WHERE sale_number = ?1 COLLATE NOCASE OR sale_number = 'S-' || ?1"
                 " OR sale_number = 'S-' || ?2");
    s.bind(1, q).bind(2, padded);
    if (s.step()) {
        return s.i64(0);
    }
    return std::nullopt;
}

Json returnSearch(const httplib::Request& req, const User&) {
    const auto id = findSaleByNumber(req.get_param_value("q"));
    if (!id) {
        throw HttpError{404, "Продажа не найдена"};
    }
    // Stays on its row while the items are read through a second statement, because the answer at
    // the end still takes the number, status and total from it.
    Stmt s(db(), "SELECT sale_number, status, total FROM sales WHERE id = ?");
    s.bind(1, *id);
    s.step();
    Json items = Json::array();
    Stmt it(
        db(),
        "SELECT id, name, variant, quantity, total, returned FROM sale_items WHERE sale_id = ? ORDER BY id");
    it.bind(1, *id);
    while (it.step()) {
        const std::string name = displayName(it, 1, 2);
        const std::int64_t qty = it.i64(3), lineTotal = it.i64(4), returned = it.i64(5);
        // The unit price actually paid, discount included, of what is left of the line: returned
        // one by one at this price, the last unit pays back the rest to the last cent. A line
        // all returned shows what a unit cost.
        const std::int64_t left = qty - returned;
        // Subtracts what earlier returns were worth by the same cumulative formula processReturn
        // uses, so the price shown agrees with what a return will pay.
        const std::int64_t leftValue = lineTotal - money::mulDiv(lineTotal, returned, qty).value_or(0);
        // Quantities are thousandths of a unit, so the factor 1000 gives minor units per unit, and
        // the division by 100 comes after the rounding. For a line of 10.00 for 3 pieces with one
        // returned, 667 is left for 2 pieces: 667 * 1000 / 2000 = 333.5, rounded to 334 and shown
        // as 3.34.
        const double unit = left > 0  ? std::round(static_cast<double>(leftValue) * 1000.0 / left) / 100.0
                            : qty > 0 ? std::round(static_cast<double>(lineTotal) * 1000.0 / qty) / 100.0
                                      : 0.0;
        items.push_back(Json{{"id", it.i64(0)},
                             {"name", name},
                             {"price", unit},
                             {"quantity_sold", money::quantityNumber(qty)},
                             {"returned_quantity", money::quantityNumber(it.i64(5))},
                             {"max_returnable", money::quantityNumber(qty - it.i64(5))}});
    }
    return Json{{"sale", Json{{"id", *id},
                              {"sale_number", s.text(0)},
                              {"status", s.text(1)},
                              {"total_amount", money::text(s.i64(2))}}},
                {"items", items}};
}

// Every line and the refund pass their checks before the first row of the return is written, so a
// bad last line cannot leave earlier lines half booked. Keep new checks above the inserts.
Json processReturn(const httplib::Request& req, const User& user) {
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
    const auto refundIt = body.find("refund_amount");
    // A missing or null refund means goods come back with no money paid out; the return is still
    // recorded and the stock still grows.
    const std::int64_t refund =
        refundIt == body.end() || refundIt->is_null() ? 0 : minorOf(*refundIt, "refund_amount");
    const auto accountId = optId(body, "account_id");
    const auto reasonIt = body.find("reason");
    const std::string reason =
        reasonIt != body.end() && reasonIt->is_string() ? reasonIt->get<std::string>() : "";
    if (refund < 0) {
        throw HttpError{400, "Сумма возврата не может быть отрицательной"};
    }

    const Idempotency once(req, body, user, "return");
    WriteTx tx(db());
    // Asked inside the transaction that will also hold the return, so a repeated request gets the
    // first answer back instead of returning the goods again.
    if (auto first = once.replay()) {
        return *first;
    }
    if (!exists("sales", saleId)) {
        throw HttpError{404, "Продажа не найдена"};
    }
    {
        Stmt status(db(), "SELECT status FROM sales WHERE id = ?");
        status.bind(1, saleId);
        if (status.step() && status.text(0) == "CANCELED") {
            throw HttpError{409, "Продажа отменена: по ней нечего возвращать"};
        }
    }
    if (accountId && !exists("accounts", *accountId)) {
        throw HttpError{400, "Счет не найден"};
    }
    // Quantities are in thousandths, value is in minor units, and restock is the same quantity in
    // the unit the product's stock is kept in.
    struct Ret {
        std::int64_t itemId, productId, qty, restock, value;
        std::string name, sku;
    };
    std::vector<Ret> rets;
    std::set<std::int64_t> seen;
    std::int64_t value = 0;
    // The sale id is part of the condition, so a line id from another sale finds no row. One
    // statement serves all lines and has to be reset before each new bind.
    Stmt find(db(), "SELECT si.product_id, si.quantity, si.returned, si.total, si.name, si.variant, si.sku, "
                    "p.unit FROM sale_items si JOIN products p ON p.id = si.product_id "
                    "WHERE si.id = ? AND si.sale_id = ?");
    for (auto it = items->begin(); it != items->end(); ++it) {
        std::int64_t itemId = 0;
        try {
            size_t pos = 0;
            // stoll stops at the first character it cannot use, so "5x" would pass as 5 without
            // the length check. The throw lands in the same catch as stoll's own errors, and all
            // of them become one 400.
            itemId = std::stoll(it.key(), &pos);
            if (pos != it.key().size()) {
                throw 0;
            }
        } catch (...) {
            throw HttpError{400, "Неизвестная позиция: " + it.key()};
        }
        const std::int64_t qty = milliOf(it.value(), "quantity");
        // Zero means the line was not chosen. If every line is skipped this way, the empty list is
        // refused after the loop.
        if (qty <= 0) {
            continue;
        }
        find.bind(1, itemId).bind(2, saleId);
        if (!find.step()) {
            find.reset();
            throw HttpError{400, "Позиция не из этой продажи: " + it.key()};
        }
        const std::int64_t sold = find.i64(1), returned = find.i64(2), lineTotal = find.i64(3);
        const std::string name = displayName(find, 4, 5);
        const bool weight = find.text(7) == "KG";
        // Rounded once over all of the line's returns, so together they pay back the whole line.
        const std::int64_t worth = money::mulDiv(lineTotal, returned + qty, sold).value_or(0) -
                                   money::mulDiv(lineTotal, returned, sold).value_or(0);
        Ret r{itemId, find.i64(0), qty, money::stockUnits(qty, weight), worth, name, find.text(6)};
        find.reset();
        if (!seen.insert(itemId).second) {
            // "5" and "05" name the same line; counted once each they could return more than was sold.
            throw HttpError{400, "Позиция указана дважды: " + name};
        }
        // With 3000 sold and 1000 returned, 2000 is the most that can still come back.
        if (qty > sold - returned) {
            throw HttpError{400, "Нельзя вернуть больше, чем осталось: " + name};
        }
        if (!weight && qty % 1000 != 0) {
            throw HttpError{400, "Штучный товар возвращается только целыми единицами: " + name};
        }
        value += r.value;
        rets.push_back(std::move(r));
    }
    if (rets.empty()) {
        throw HttpError{400, "Не выбраны товары для возврата"};
    }
    if (refund > value) {
        throw HttpError{400, "Сумма возврата " + money::text(refund) + " больше стоимости товаров " +
                                 money::text(value)};
    }
    // The goods coming back first pay off what is still owed; only money paid beyond what the
    // goods kept are worth goes back. A debt sale refunds nothing in money.
    Stmt owed(db(), "SELECT total, paid, returned_value, refunded FROM sales WHERE id = ?");
    owed.bind(1, saleId);
    owed.step();
    // Suppose a sale of 10000 has 6000 paid and goods worth 5000 come back. The goods kept are
    // worth 5000, so 1000 of the payment is refundable and the other 4000 clears the debt. With
    // nothing paid the difference is never above zero, and max turns it into 0.
    const std::int64_t keptWorth = owed.i64(0) - owed.i64(2) - value;
    const std::int64_t paidNet = owed.i64(1) - owed.i64(3);
    const std::int64_t refundable = std::max<std::int64_t>(0, paidNet - keptWorth);
    if (refund > refundable) {
        throw HttpError{400, "Сумма возврата " + money::text(refund) +
                                 " больше оплаченного по продаже остатка " + money::text(refundable)};
    }
    // One reading of the clock: a sale at midnight must not get one day and the next one's date.
    const std::time_t at = std::time(nullptr);
    const std::string now = nowIso(at);
    Stmt ins(db(), "INSERT INTO returns (sale_id, created_at, day, refund, account_id, reason, owner_id) "
                   "VALUES (?,?,?,?,?,?,?)");
    ins.bind(1, saleId)
        .bind(2, now)
        .bind(3, dayOf(at))
        .bind(4, refund)
        .bind(5, accountId)
        .bind(6, reason)
        .bind(7, user.id);
    ins.run();
    // Read before any return_items row is inserted, since each insert replaces the last id.
    const std::int64_t returnId = db().lastId();
    // These running totals enter the refundable sum of the next return and the amount still owed
    // in the sales list.
    Stmt back(db(),
              "UPDATE sales SET returned_value = returned_value + ?, refunded = refunded + ? WHERE id = ?");
    back.bind(1, value).bind(2, refund).bind(3, saleId);
    back.run();
    Stmt ri(db(), "INSERT INTO return_items (return_id, sale_item_id, quantity, total) VALUES (?,?,?,?)");
    Stmt upd(db(), "UPDATE sale_items SET returned = returned + ? WHERE id = ?");
    // Products whose stock is NULL are not counted, and services have nothing to put back; both
    // are left as they are.
    Stmt restock(db(), "UPDATE products SET stock = stock + ? WHERE id = ? AND stock IS NOT NULL "
                       "AND is_product = 1");
    Json receiptItems = Json::array();
    for (const auto& r : rets) {
        ri.bind(1, returnId).bind(2, r.itemId).bind(3, r.qty).bind(4, r.value);
        ri.run();
        // Raises the count the next return starts from, both for its limit and for its rounding.
        upd.bind(1, r.qty).bind(2, r.itemId);
        upd.run();
        restock.bind(1, r.restock).bind(2, r.productId);
        restock.run();
        receiptItems.push_back(Json{{"name", r.name},
                                    {"sku", r.sku},
                                    {"quantity", money::quantityNumber(r.qty)},
                                    {"total", money::text(r.value)}});
    }
    // The minus sign makes this money going out; createSale books takings with a plus. The account
    // may be empty.
    bookMoney(accountId, -refund);
    Stmt st(
        db(),
        "SELECT s.sale_number, c.name FROM sales s LEFT JOIN clients c ON c.id = s.client_id WHERE s.id = ?");
    st.bind(1, saleId);
    st.step();
    Json receipt{{"company_name", companyName()},
                 {"sale_number", st.text(0)},
                 {"created_at", displayDate(now)},
                 {"client_name", st.isNull(1) ? Json(nullptr) : Json(st.text(1))},
                 {"items", receiptItems},
                 {"refund_amount", money::text(refund)},
                 {"reason", reason}};
    Json answer{{"receipt", receipt}};
    // Remembered before the commit: in the other order, a failure between the two would leave a
    // booked return that a retry books again.
    once.remember(answer);
    tx.commit();
    return answer;
}

} // namespace

void addReturnRoutes(httplib::Server& server) {
    server.Get("/api/cashier/returns/search/", authed(returnSearch));
    server.Post("/api/cashier/returns/process/", authed(processReturn));
}

} // namespace orvel::bo
