#pragma once

#include "db.h"
#include "http.h"

#include <cstdint>
#include <optional>
#include <string>

// What more than one resource reads or writes: names, money bookings, the sale receipt.
namespace orvel::bo {

std::string companyName();
// "Футболка (M)": the product's name with its variant, when it has one.
std::string displayName(const Stmt& s, int nameCol, int variantCol);
// Cash goes to the till, anything with an account to that account's balance.
void bookMoney(const std::optional<std::int64_t>& accountId, std::int64_t delta);
bool exists(const char* table, std::int64_t id);
Json saleReceipt(std::int64_t saleId);
// The sale id in the path's first group, or a 404.
std::int64_t saleIdFrom(const httplib::Request& req);

} // namespace orvel::bo
