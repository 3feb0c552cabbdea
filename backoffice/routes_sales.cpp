/*
 * Creates sales and serves them back as a list, a single record or a receipt. Creating one checks
 * the request, then in one write transaction prices each line from the product table, takes the
 * goods off stock, stores the sale with its lines and books the money. Amounts are integer minor
 * units and quantities are thousandths, so a line costs price * quantity / 1000. The list and the
 * detail view work out the debt from four stored figures: total, paid, returned value and
 * refunded.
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
#include <vector>

namespace orvel::bo {

namespace {

// Predicts the id the next sale will get, so it must run in the same write transaction as the
// insert; otherwise two sales could draw the same number. An empty table gives 1.
std::string nextSaleNumber() {
    Stmt s(db(), "SELECT COALESCE(MAX(id), 0) + 1 FROM sales");
    s.step();
    return saleNumber(s.i64(0));
}

// Unlike a return, this lowers stock while it is still checking lines, so it relies on the
// transaction: a refusal on a later line leaves without the commit.
Json createSale(const httplib::Request& req, const User& user) {
    const Json body = parseBody(req);
    const auto clientId = optId(body, "client_id");
    const auto courierId = optId(body, "courier_id");
    auto warehouseId = optId(body, "warehouse_id");
    auto accountId = optId(body, "account_id");
    const std::string status = stringOr(body, "payment_status", "PAID");
    const std::string method = stringOr(body, "payment_method", "CASH");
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
    // A debt has to be owed by someone, so only paid sales may go without a client.
    if (status == "DEBT" && !clientId) {
        throw HttpError{400, "Для продажи в долг нужен клиент"};
    }

    const Idempotency once(req, body, user, "sale");
    WriteTx tx(db());
    // A repeated request gets the stored answer here, before any stock is touched.
    if (auto first = once.replay()) {
        return *first;
    }
    if (clientId && !exists("clients", *clientId)) {
        throw HttpError{400, "Клиент не найден"};
    }
    if (courierId && !exists("couriers", *courierId)) {
        throw HttpError{400, "Курьер не найден"};
    }
    if (warehouseId && !exists("warehouses", *warehouseId)) {
        throw HttpError{400, "Склад не найден"};
    }
    // Falls back to the default warehouse, or to the lowest id if none is marked. With no
    // warehouses at all the sale is stored without one. Stock is counted per product, so this
    // choice does not affect the availability check.
    if (!warehouseId) {
        Stmt w(db(), "SELECT id FROM warehouses ORDER BY is_default DESC, id LIMIT 1");
        if (w.step()) {
            warehouseId = w.i64(0);
        }
    }
    if (accountId && !exists("accounts", *accountId)) {
        throw HttpError{400, "Счет не найден"};
    }
    // Only a paid card sale needs an account to receive the money. For cash or debt, an account
    // given by the caller is stored with the sale, but no money is booked to it.
    if (status == "PAID" && method == "CARD" && !accountId) {
        Stmt a(db(), "SELECT id FROM accounts ORDER BY is_default DESC, id LIMIT 1");
        if (a.step()) {
            accountId = a.i64(0);
        }
    }

    // Holds copies of the product's name, variant, SKU and price as they are now. They go into
    // sale_items, so later changes to the product do not alter what this sale says.
    struct Line {
        std::int64_t productId, qty, price, discount, total;
        std::string name, sku;
        std::optional<std::string> variant;
    };
    std::vector<Line> lines;
    std::int64_t total = 0;
    // IS rather than = for the variant: a product without variants has NULL there, and in SQL =
    // NULL matches nothing.
    Stmt find(db(), "SELECT id, name, variant, sku, price, unit, is_product, stock FROM products "
                    "WHERE item_id = ? AND variant_id IS ?");
    Stmt dec(db(), "UPDATE products SET stock = stock - ? WHERE id = ?");
    for (const auto& it : *items) {
        if (!it.is_object() || !it.contains("item_id") || !it["item_id"].is_number_integer()) {
            throw HttpError{400, "У позиции нет item_id"};
        }
        // A missing variant_id counts as null and asks for the product without variants.
        const Json variant = it.value("variant_id", Json(nullptr));
        if (!variant.is_null() && !variant.is_number_integer()) {
            throw HttpError{400, "variant_id должен быть целым числом или null"};
        }
        const std::int64_t qty = milliOf(it.value("quantity", Json(nullptr)), "quantity");
        const auto d = it.find("discount");
        const std::int64_t discount = d != it.end() && !d->is_null() ? minorOf(*d, "discount") : 0;
        if (qty <= 0) {
            throw HttpError{400, "Количество должно быть больше нуля"};
        }
        if (discount < 0) {
            throw HttpError{400, "Скидка не может быть отрицательной"};
        }
        find.bind(1, it["item_id"].get<std::int64_t>());
        // Both arms give an optional, so a null variant is bound as SQL NULL.
        find.bind(2, variant.is_null() ? std::optional<std::int64_t>() : variant.get<std::int64_t>());
        if (!find.step()) {
            find.reset();
            throw HttpError{400, "Товар не найден: " + it["item_id"].dump()};
        }
        // The columns are copied out before the reset below ends the row. The total stays 0 until
        // the price and discount have been checked.
        Line l{find.i64(0),
               qty,
               find.i64(4),
               discount,
               0,
               find.text(1),
               find.text(3),
               find.isNull(2) ? std::nullopt : std::optional<std::string>(find.text(2))};
        const bool weight = find.text(5) == "KG";
        const bool isProduct = find.i64(6) != 0;
        const auto stock = find.opt(7);
        find.reset();
        // Quantities are thousandths, so 1500 is one and a half pieces and is refused, while 1500
        // of a KG product is 1.5 kg.
        if (!weight && qty % 1000 != 0) {
            throw HttpError{400, "Штучный товар продается только целыми единицами: " + l.name};
        }
        const std::int64_t need = money::stockUnits(qty, weight);
        // NULL stock means the product is not counted and can be sold without limit; a stock of 0
        // refuses the sale.
        if (isProduct && stock) {
            if (*stock < need) {
                throw HttpError{400, "Недостаточно товара «" + l.name + "» на складе: доступно " +
                                         money::stockText(*stock, weight)};
            }
            // Taken off at once, not after the loop, so that a second line for the same product
            // sees what is left. With 5 in stock, two lines of 3 pieces fail on the second one.
            dec.bind(1, need).bind(2, l.productId);
            dec.run();
        }
        // The price is the shop's, not the client's; a discount takes at most the whole line.
        const auto gross = money::mulDiv(l.price, qty, 1000);
        if (!gross) {
            throw HttpError{400, "Сумма позиции слишком велика: " + l.name};
        }
        // The discount is an amount for the whole line, not per unit. Equal to gross is allowed
        // and makes the line free; more would make its total negative.
        if (discount > *gross) {
            throw HttpError{400, "Скидка " + money::text(discount) + " больше суммы позиции " +
                                     money::text(*gross) + ": " + l.name};
        }
        l.total = *gross - discount;
        const auto sum = money::add(total, l.total);
        if (!sum) {
            throw HttpError{400, "Сумма продажи слишком велика"};
        }
        total = *sum;
        lines.push_back(std::move(l));
    }
    // A sale starts either paid in full or not paid at all; there is no part payment at this
    // point.
    const std::int64_t paid = status == "PAID" ? total : 0;
    const std::string number = nextSaleNumber();
    // One reading of the clock: a sale at midnight must not get one day and the next one's date.
    const std::time_t at = std::time(nullptr);
    const std::string now = nowIso(at);
    Stmt ins(db(), "INSERT INTO sales (sale_number, created_at, day, client_id, courier_id, warehouse_id, "
                   "account_id, payment_status, payment_method, status, total, paid, owner_id) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The status and payment_status columns start with the same value. A debt sale is stored as
    // CASH whatever method the request named, since no payment has been made.
    ins.bind(1, number)
        .bind(2, now)
        .bind(3, dayOf(at))
        .bind(4, clientId)
        .bind(5, courierId)
        .bind(6, warehouseId)
        .bind(7, accountId)
        .bind(8, status)
        .bind(9, status == "DEBT" ? std::string("CASH") : method)
        .bind(10, status)
        .bind(11, total)
        .bind(12, paid)
        .bind(13, user.id);
    ins.run();
    // Must be read before the lines go in, because each of those inserts changes the last id.
    const std::int64_t saleId = db().lastId();
    Stmt li(db(), "INSERT INTO sale_items (sale_id, product_id, name, variant, sku, quantity, price, "
                  "discount, total) VALUES (?,?,?,?,?,?,?,?,?)");
    for (const auto& l : lines) {
        li.bind(1, saleId).bind(2, l.productId).bind(3, l.name);
        if (l.variant) {
            li.bind(4, *l.variant);
        } else {
            li.bind(4, std::nullopt);
        }
        li.bind(5, l.sku).bind(6, l.qty).bind(7, l.price).bind(8, l.discount).bind(9, l.total);
        li.run();
    }
    if (status == "PAID") {
        // A cash sale passes no account even if the request named one. Debt sales skip this call,
        // as no money has come in.
        bookMoney(method == "CARD" ? accountId : std::nullopt, paid);
    }
    // Built from the sale id alone, so the sale and its lines have to be stored by now.
    Json answer{{"receipt", saleReceipt(saleId)}};
    // Must precede the commit; a sale committed without its remembered answer would be made twice
    // by a retry.
    once.remember(answer);
    tx.commit();
    return answer;
}

// Every sale unless a caller asks for fewer, newest first, sent while it is read: no tree
// of the whole list is built, and the first records leave before the last are read.
TextPieces salesList(const httplib::Request& req, const User&) {
    std::int64_t limit = -1; // SQLite: no limit
    if (req.has_param("limit")) {
        try {
            // "0" and negative numbers become 1. Text that is not a number, or is too big for
            // stoll, is ignored and leaves the list unlimited.
            limit = std::clamp<std::int64_t>(std::stoll(req.get_param_value("limit")), 1, 10'000'000);
        } catch (...) {
        }
    }
    // Shared, because the returned function outlives this call and may be copied: all copies must
    // move the same cursor and agree on whether a sale has been written yet.
    auto s =
        std::make_shared<Stmt>(db(), "SELECT s.id, s.sale_number, s.created_at, c.name, c.phone, s.status, "
                                     "s.payment_status, s.total, s.paid, "
                                     "u.full_name, s.returned_value, s.refunded FROM sales s LEFT JOIN "
                                     "clients c ON c.id = s.client_id JOIN "
                                     "users u ON u.id = s.owner_id "
                                     "ORDER BY s.id DESC LIMIT ?");
    s->bind(1, limit);
    auto first = std::make_shared<bool>(true);
    // Each call writes up to 256 sales and returns true while more may follow. With exactly 256
    // sales the first call still returns true, and the second adds only the closing brackets. With
    // none, a single call gives a valid empty list.
    return [s, first](std::string& out) {
        if (*first) {
            out = "{\"sales\":[";
        }
        // About 80 KB a piece.
        for (int n = 0; n < 256; ++n) {
            if (!s->step()) {
                out += "]}";
                return false;
            }
            const std::int64_t total = s->i64(7), paid = s->i64(8);
            const std::int64_t owes = money::stillOwed(total, paid, s->i64(10), s->i64(11));
            // The flag lasts across calls, so the comma between two pieces is not lost.
            if (!*first) {
                out += ',';
            }
            *first = false;
            // Invalid UTF-8 is replaced instead of throwing: by this point part of the answer may
            // already have been sent, and an exception would cut the JSON short.
            out += Json{{"id", s->i64(0)},
                        {"sale_number", s->text(1)},
                        {"date", displayDate(s->text(2))},
                        {"client_name", s->isNull(3) ? std::string("Обычный покупатель") : s->text(3)},
                        {"client_phone", s->isNull(4) ? Json(nullptr) : Json(s->text(4))},
                        {"status", s->text(5)},
                        {"payment_status", s->text(6)},
                        {"total_amount", money::text(total)},
                        {"paid_amount", money::text(paid)},
                        {"is_fully_paid", owes == 0},
                        {"remaining_amount", money::number(owes)},
                        {"owner_name", s->text(9)}}
                       .dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        return true;
    };
}

Json saleDetail(const httplib::Request& req, const User&) {
    const std::int64_t id = saleIdFrom(req);
    Stmt s(
        db(),
        "SELECT s.sale_number, s.status, s.payment_status, s.created_at, s.total, s.paid, c.name, c.phone, "
        "u.full_name, s.returned_value, s.refunded FROM sales s LEFT JOIN clients c ON c.id = s.client_id "
        "JOIN users u ON u.id = "
        "s.owner_id "
        "WHERE s.id = ?");
    s.bind(1, id);
    if (!s.step()) {
        throw HttpError{404, "Продажа не найдена"};
    }
    Json items = Json::array();
    Stmt it(db(), "SELECT name, variant, quantity, price, discount, total FROM sale_items WHERE "
                  "sale_id = ? ORDER BY id");
    it.bind(1, id);
    while (it.step()) {
        // The undiscounted line sum is not stored, so it is worked out again from price and
        // quantity.
        const std::int64_t gross = money::mulDiv(it.i64(3), it.i64(2), 1000).value_or(0);
        // Percent with two decimals: a discount of 850 on 17000 gives 850 * 10000 / 17000 = 500,
        // which is 5.0. A line worth nothing shows 0 instead of dividing by zero.
        const double pct =
            gross > 0 ? std::round(static_cast<double>(it.i64(4)) * 10000.0 / gross) / 100.0 : 0.0;
        items.push_back(Json{{"name", it.text(0)},
                             {"variant", it.isNull(1) ? Json(nullptr) : Json(it.text(1))},
                             {"quantity", money::quantityNumber(it.i64(2))},
                             {"price", money::text(it.i64(3))},
                             {"discount_percent", pct},
                             {"total_price", money::text(it.i64(5))}});
    }
    const std::int64_t total = s.i64(4), paid = s.i64(5);
    Json sale{{"id", id},
              {"sale_number", s.text(0)},
              {"status", s.text(1)},
              {"payment_status", s.text(2)},
              {"created_at", displayDate(s.text(3))},
              {"items", items},
              {"total_amount", money::text(total)},
              {"paid_amount", money::text(paid)},
              {"remaining_amount", money::number(money::stillOwed(total, paid, s.i64(9), s.i64(10)))},
              {"client_name", s.isNull(6) ? std::string("Обычный покупатель") : s.text(6)},
              {"client_phone", s.isNull(7) ? Json(nullptr) : Json(s.text(7))},
              {"owner_name", s.text(8)}};
    return Json{{"sale", sale}};
}

// Uses the same builder as createSale, so a reprint has the same fields as the first receipt.
Json receipt(const httplib::Request& req, const User&) {
    return Json{{"receipt", saleReceipt(saleIdFrom(req))}};
}

} // namespace

// The id group stops at a slash, so the detail pattern cannot match a receipt path. The list needs
// authedStream because it returns a function that makes text, not a finished Json.
void addSalesRoutes(httplib::Server& server) {
    server.Post("/api/cashier/sales/create/", authed(createSale));
    server.Get("/api/cashier/sales/", authedStream(salesList));
    server.Get(R"(/api/cashier/sales/([^/]+)/)", authed(saleDetail));
    server.Get(R"(/api/cashier/sales/([^/]+)/receipt/)", authed(receipt));
}

} // namespace orvel::bo
