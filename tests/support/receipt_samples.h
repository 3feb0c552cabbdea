#pragma once

// A sale receipt and a return receipt record as the back office answers them, for the tests
// that print them.
namespace orvel::testing {

inline const char* kSaleReceipt =
    R"({"company_name":"ОсОО Береке","sale_number":"S-000042","created_at":"15.12.2026 10:15",
    "client_name":"Айбек","items":[{"name":"Молоко 3,2% 1 л","quantity":2.0,"total":"157.50","discount_amount":12.5},
    {"name":"Хлеб","quantity":1,"total":"40.00","discount_amount":0}],
    "total_amount":"197.50","paid_amount":197.5,"status_display":"Оплачено"})";
inline const char* kReturnReceipt =
    R"({"company_name":"ОсОО Береке","sale_number":"S-000042","created_at":"15.12.2026 11:00",
    "client_name":null,"items":[{"name":"Молоко 3,2% 1 л","sku":"MLK-1","quantity":1.0,"total":"78.75"}],
    "refund_amount":"78.75"})";

} // namespace orvel::testing
