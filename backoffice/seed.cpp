// The demo shop: products, clients, couriers, warehouses, accounts, a cashier, and past sales.
#include "seed.h"

#include "auth.h"
#include "clock.h"
#include "db.h"
#include "text.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace orvel::bo;

namespace {

// Builds twelve digits and appends the EAN-13 check digit. For n = 1 the digits are 470100000001;
// weights 1 and 3 in turn sum to 31, so the check digit is 9. The outer % 10 turns a 10 into 0
// when the sum already ends in 0. Keep n from 0 to 899999999: beyond that substr would cut off the
// last digit and codes would repeat.
std::string ean13(std::int64_t n) {
    std::string d = "470" + std::to_string(100000000 + n).substr(0, 9);
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += (d[static_cast<size_t>(i)] - '0') * (i % 2 ? 3 : 1);
    }
    d.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
    return d;
}

// One row of the product table below. Stock is whole pieces for PCS and thousandths of a kilogram
// for KG, so 42500 means 42.5 kg. Empty stock means it is not counted, which differs from 0,
// meaning sold out.
struct P {
    const char* name;
    std::int64_t price; // minor units
    const char* unit;
    bool isProduct;
    std::optional<std::int64_t> stock;
};

} // namespace

// Fills a database that has no products yet; with even one product it returns without changing
// anything, so it can be called on each start. The history refers to several rows by fixed id, so
// it depends on the other tables being empty as well.
void seedDemo(Db& db, const std::string& user, const std::string& password, int history) {
    {
        Stmt s(db, "SELECT COUNT(*) FROM products");
        s.step();
        if (s.i64(0) > 0) {
            return; // already a shop here
        }
    }
    // Lines are written before their sale during the bulk load; checks come back on afterwards.
    db.exec("PRAGMA foreign_keys=OFF");
    WriteTx tx(db);
    db.exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('company_name', 'ОсОО «Береке Маркет»')");
    {
        // The salt is stored beside the hash, because the same salt is needed to compute the hash
        // again from a typed password.
        const std::string salt = randomBytes(16);
        // The past sales and returns name owner 1, so this has to be the first user in the table.
        Stmt u(db, "INSERT INTO users (username, full_name, salt, hash) VALUES (?,?,?,?)");
        u.bind(1, user)
            .bind(2, std::string("Айгуль Касымова"))
            .bind(3, salt)
            .bind(4, passwordHash(password, salt));
        u.run();
    }
    // Order matters here, since ids follow it. The history picks clients 1 to 6, warehouse 1,
    // account 1, and account 2 for cards. Adding a row at the front would shift them. Balances are
    // in minor units, and the past sales do not change them.
    db.exec(R"SQL(
INSERT INTO clients (name, phone) VALUES
 ('Асанов Бакыт', '+996 555 123 456'), ('Иванова Мария', '+996 700 234 567'),
 ('Кафе «Самса»', '+996 312 65 43 21'), ('Токтогулова Жылдыз', '+996 777 345 678'),
 ('ИП Петров', '+996 550 456 789'), ('Садыков Эрлан', '+996 705 567 890');
INSERT INTO couriers (name) VALUES ('Нурлан (доставка)'), ('Алексей (доставка)');
INSERT INTO warehouses (name, is_default) VALUES ('Основной склад', 1), ('Склад №2', 0);
INSERT INTO accounts (name, balance, is_default) VALUES
 ('Касса', 1500000, 1), ('Карта Мбанк', 4250050, 0), ('Расчетный счет', 12000000, 0);
)SQL");

    // The position in this list becomes the item id, the SKU and the barcode, so a row put in the
    // middle renumbers all that follow. The list must stay below 1000 rows, because the barcodes
    // of variants start at 1001.
    const std::vector<P> products = {
        {"Молоко 3,2% 1 л", 8500, "PCS", true, 120},
        {"Молоко 2,5% 0,9 л", 7200, "PCS", true, 80},
        {"Кефир 2,5% 1 л", 9000, "PCS", true, 60},
        {"Сметана 20% 400 г", 14500, "PCS", true, 40},
        {"Творог 9% 200 г", 11000, "PCS", true, 35},
        {"Масло сливочное 82% 180 г", 21000, "PCS", true, 50},
        {"Йогурт клубничный 125 г", 4500, "PCS", true, 90},
        {"Ряженка 4% 0,5 л", 6500, "PCS", true, 30},
        {"Хлеб белый", 3500, "PCS", true, 200},
        {"Хлеб бородинский", 4800, "PCS", true, 70},
        {"Лепешка тандырная", 2500, "PCS", true, 150},
        {"Батон нарезной", 4000, "PCS", true, 90},
        {"Яйца куриные С1 10 шт.", 16000, "PCS", true, 100},
        {"Сахар 1 кг", 9500, "PCS", true, 140},
        {"Мука пшеничная 2 кг", 15500, "PCS", true, 60},
        {"Рис девзира 1 кг", 32000, "PCS", true, 45},
        {"Гречка 900 г", 12500, "PCS", true, 55},
        {"Макароны спагетти 450 г", 8000, "PCS", true, 110},
        {"Масло подсолнечное 1 л", 16500, "PCS", true, 75},
        {"Соль поваренная 1 кг", 2800, "PCS", true, 130},
        {"Чай черный 100 пак.", 29000, "PCS", true, 40},
        {"Чай зеленый 250 г", 24000, "PCS", true, 25},
        {"Кофе растворимый 95 г", 39000, "PCS", true, 30},
        {"Какао 250 г", 21500, "PCS", true, 12},
        {"Печенье овсяное 300 г", 9500, "PCS", true, 65},
        {"Шоколад молочный 90 г", 11000, "PCS", true, 85},
        {"Конфеты «Ассорти» 200 г", 26500, "PCS", true, 20},
        {"Вафли 200 г", 7500, "PCS", true, 45},
        {"Сок яблочный 1 л", 12000, "PCS", true, 70},
        {"Сок апельсиновый 1 л", 13500, "PCS", true, 60},
        {"Вода минеральная 1,5 л", 5500, "PCS", true, 240},
        {"Вода питьевая 5 л", 9000, "PCS", true, 50},
        {"Лимонад «Тархун» 1 л", 7000, "PCS", true, 40},
        {"Квас 1,5 л", 8500, "PCS", true, 35},
        {"Колбаса докторская 500 г", 38000, "PCS", true, 25},
        {"Сосиски молочные 450 г", 29500, "PCS", true, 30},
        {"Пельмени домашние 900 г", 42000, "PCS", true, 22},
        {"Манты замороженные 1 кг", 48000, "PCS", true, 15},
        {"Курица охлажденная", 36000, "KG", true, 42500},
        {"Говядина мякоть", 78000, "KG", true, 18200},
        {"Баранина", 82000, "KG", true, 9500},
        {"Фарш говяжий", 65000, "KG", true, 7300},
        {"Сыр Российский", 72000, "KG", true, 6400},
        {"Сыр брынза", 54000, "KG", true, 3200},
        {"Яблоки Голден", 12000, "KG", true, 85000},
        {"Бананы", 16500, "KG", true, 64000},
        {"Апельсины", 18000, "KG", true, 51000},
        {"Мандарины", 19500, "KG", true, 47000},
        {"Картофель", 3800, "KG", true, 250000},
        {"Лук репчатый", 3200, "KG", true, 180000},
        {"Морковь", 3500, "KG", true, 150000},
        {"Помидоры", 14500, "KG", true, 38000},
        {"Огурцы", 12500, "KG", true, 41000},
        {"Капуста белокочанная", 2900, "KG", true, 96000},
        {"Виноград кишмиш", 28000, "KG", true, 12000},
        {"Изюм", 42000, "KG", true, 8500},
        {"Курага", 52000, "KG", true, 6000},
        {"Орехи грецкие", 68000, "KG", true, 4500},
        {"Конфеты развесные «Ромашка»", 39000, "KG", true, 0},
        {"Зубная паста 100 мл", 15500, "PCS", true, 35},
        {"Шампунь 400 мл", 34000, "PCS", true, 28},
        {"Мыло туалетное 90 г", 4500, "PCS", true, 90},
        {"Стиральный порошок 3 кг", 69000, "PCS", true, 18},
        {"Средство для посуды 500 мл", 12500, "PCS", true, 40},
        {"Туалетная бумага 4 рул.", 13000, "PCS", true, 60},
        {"Салфетки бумажные 100 шт.", 5500, "PCS", true, 75},
        {"Губки для посуды 5 шт.", 6000, "PCS", true, 55},
        {"Батарейки АА 4 шт.", 18500, "PCS", true, 30},
        {"Лампочка светодиодная 10 Вт", 14000, "PCS", true, 26},
        {"Пакет-майка большой", 500, "PCS", true, 1000},
        {"Спички 10 коробков", 3000, "PCS", true, 80},
        {"Корм для кошек 400 г", 11500, "PCS", true, 25},
        {"Корм для собак 1 кг", 24500, "PCS", true, 14},
        {"Мороженое пломбир 80 г", 5000, "PCS", true, 120},
        {"Кукуруза консервированная 340 г", 9500, "PCS", true, 38},
        {"Горошек зеленый 400 г", 8800, "PCS", true, 36},
        {"Тушенка говяжья 325 г", 23500, "PCS", true, 44},
        {"Сгущенное молоко 380 г", 12000, "PCS", true, 52},
        {"Мед горный 500 г", 45000, "PCS", true, 16},
        {"Варенье абрикосовое 500 г", 19500, "PCS", true, 21},
        {"Кетчуп 350 г", 9000, "PCS", true, 47},
        {"Майонез 400 г", 11500, "PCS", true, 58},
        {"Горчица 100 г", 4500, "PCS", true, 33},
        {"Уксус 9% 0,5 л", 4200, "PCS", true, 29},
        {"Лавровый лист 10 г", 2500, "PCS", true, 60},
        {"Перец черный молотый 50 г", 5500, "PCS", true, 48},
        {"Доставка по городу", 15000, "SERVICE", false, std::nullopt},
        {"Подарочная упаковка", 5000, "SERVICE", false, std::nullopt},
    };
    // Shared by plain products and variants; the two loops differ in what they bind for the
    // variant columns. name_lc is filled through lowerUtf8 because SQLite's built-in lower() folds
    // only ASCII letters by default, which leaves Cyrillic names unchanged.
    Stmt ins(db, "INSERT INTO products (item_id, variant_id, name, name_lc, variant, sku, barcode, price, "
                 "unit, is_product, stock) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    std::int64_t n = 0;
    for (const auto& p : products) {
        ++n;
        char sku[48];
        // The width is a minimum: 7 gives SKU-0007, and a number above 9999 simply gets longer.
        std::snprintf(sku, sizeof sku, "SKU-%04lld", static_cast<long long>(n));
        ins.bind(1, n)
            .bind(2, std::nullopt)
            .bind(3, std::string(p.name))
            .bind(4, lowerUtf8(p.name))
            .bind(5, std::nullopt)
            .bind(6, std::string(sku))
            .bind(7, ean13(n))
            .bind(8, p.price)
            .bind(9, std::string(p.unit))
            .bind(10, p.isProduct ? 1 : 0)
            .bind(11, p.stock);
        ins.run();
    }
    // Products with variants: one item, a variant per size or colour.
    const std::vector<std::pair<const char*, std::vector<const char*>>> withVariants = {
        {"Футболка хлопковая", {"S", "M", "L", "XL"}},
        {"Носки мужские", {"черные", "серые", "белые"}},
        {"Кружка керамическая", {"белая", "синяя"}},
    };
    // Runs on across all items instead of starting again for each, so a variant id is unique in
    // the whole table: the shirts take 1 to 4, the socks 5 to 7 and the mugs 8 and 9.
    std::int64_t variantId = 0;
    for (const auto& [name, variants] : withVariants) {
        // Counts items, not variants, so all sizes of one shirt share an item id. It carries on
        // from the plain products.
        ++n;
        for (const char* v : variants) {
            ++variantId;
            char sku[48];
            // Both numbers are needed, as the item number alone repeats for each variant. The
            // buffer holds two 64-bit numbers at full length.
            std::snprintf(sku, sizeof sku, "SKU-%04lld-%lld", static_cast<long long>(n),
                          static_cast<long long>(variantId));
            ins.bind(1, n)
                .bind(2, variantId)
                .bind(3, std::string(name))
                .bind(4, lowerUtf8(name))
                .bind(5, std::string(v))
                .bind(6, std::string(sku))
                .bind(7, ean13(1000 + variantId))
                .bind(8, std::int64_t(45000 + 5000 * (variantId % 3)))
                .bind(9, std::string("PCS"))
                .bind(10, 1)
                .bind(11, std::int64_t(10 + variantId));
            ins.run();
        }
    }

    // Zero or a negative history leaves a shop with goods but no sales.
    if (history > 0) {
        // Past sales spread over the last 60 days (none today, so today's figures start at zero).
        std::mt19937_64 rng(42);
        // Read after the variants are in, so they are sold too. Services are left out.
        Stmt prods(db, "SELECT id, name, variant, sku, price, unit FROM products WHERE is_product = 1");
        struct Pr {
            std::int64_t id;
            std::string name;
            std::optional<std::string> variant;
            std::string sku;
            std::int64_t price;
            bool weight;
        };
        std::vector<Pr> all;
        while (prods.step()) {
            all.push_back({prods.i64(0), prods.text(1),
                           prods.isNull(2) ? std::nullopt : std::optional<std::string>(prods.text(2)),
                           prods.text(3), prods.i64(4), prods.text(5) == "KG"});
        }
        // The id is given explicitly, because the lines are written first and must already know
        // it. It starts at 1, which needs an empty sales table.
        Stmt sale(db,
                  "INSERT INTO sales (id, sale_number, created_at, day, client_id, courier_id, warehouse_id, "
                  "account_id, payment_status, payment_method, status, total, paid, owner_id) "
                  "VALUES (?,?,?,?,?,?,1,?,?,?,?,?,?,1)");
        Stmt item(db, "INSERT INTO sale_items (sale_id, product_id, name, variant, sku, quantity, price, "
                      "discount, total, returned) VALUES (?,?,?,?,?,?,?,0,?,?)");
        Stmt ret(db, "INSERT INTO returns (sale_id, created_at, day, refund, account_id, reason, owner_id) "
                     "VALUES (?,?,?,?,NULL,'Брак',1)");
        const std::time_t now = std::time(nullptr);
        std::tm today = localTime(now);
        today.tm_hour = 0;
        today.tm_min = 0;
        today.tm_sec = 0;
        // The start of today in local time. All sale times are counted back from it.
        const std::time_t midnight = std::mktime(&today);
        const std::int64_t span = 60LL * 86400;
        for (int i = 0; i < history; ++i) {
            const std::int64_t id = i + 1;
            // Increasing in time as the ids grow.
            const std::int64_t perDay = std::max<std::int64_t>(1, (history + 59) / 60);
            const std::int64_t day = i / perDay;
            // Spreads a day's sales evenly over the twelve hours from nine in the morning. With 2
            // a day they fall at 9:00 and 15:00. Multiplying before dividing keeps the
            // whole-number division from losing the step.
            const std::time_t t =
                midnight - span +
                static_cast<std::time_t>(day * 86400 + 9 * 3600 + (i % perDay) * 12 * 3600 / perDay);
            char iso[32];
            const std::tm tm = localTime(t);
            std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &tm);
            const std::string created = iso;
            const int lines = 1 + static_cast<int>(rng() % 4);
            std::int64_t total = 0;
            // About one sale in ten is a debt. Card is drawn only for the others, so no debt sale
            // is marked CARD, which matches what createSale stores.
            const bool debt = rng() % 10 == 0;
            const bool card = !debt && rng() % 3 == 0;
            const bool returned = rng() % 25 == 0;
            const std::string number = saleNumber(id);
            std::vector<std::int64_t> totals;
            for (int l = 0; l < lines; ++l) {
                const Pr& p = all[rng() % all.size()];
                // Weighed goods get 0.25 to 2 kg in quarter steps, and piece goods 1 to 3 whole
                // pieces, so these lines meet the same whole-piece rule as live sales.
                const std::int64_t qty = p.weight ? 250 * (1 + static_cast<std::int64_t>(rng() % 8))
                                                  : 1000 * (1 + static_cast<std::int64_t>(rng() % 3));
                // For example, 0.75 kg at 36000 is 36000 * 750 / 1000 = 27000. The KG prices above
                // are multiples of 100, so quarter-kilogram steps leave no remainder.
                const std::int64_t lineTotal = p.price * qty / 1000;
                total += lineTotal;
                item.bind(1, id).bind(2, p.id).bind(3, p.name);
                if (p.variant) {
                    item.bind(4, *p.variant);
                } else {
                    item.bind(4, std::nullopt);
                }
                // In a sale marked as returned, the whole quantity of the first line has come back
                // and the other lines stay sold.
                item.bind(5, p.sku)
                    .bind(6, qty)
                    .bind(7, p.price)
                    .bind(8, lineTotal)
                    .bind(9, returned && l == 0 ? qty : 0);
                item.run();
                totals.push_back(lineTotal);
            }
            // A debt always gets a client, as createSale demands; of the rest, about one in four
            // does. The others stay empty and are listed as an ordinary buyer.
            const std::optional<std::int64_t> client =
                debt || rng() % 4 == 0 ? std::optional<std::int64_t>(1 + static_cast<std::int64_t>(rng() % 6))
                                       : std::nullopt;
            // Written after its lines because the total is known only once they have been drawn.
            // The day column is the date part of the same timestamp, so the two cannot disagree.
            sale.bind(1, id)
                .bind(2, number)
                .bind(3, created)
                .bind(4, created.substr(0, 10))
                .bind(5, client)
                .bind(6, std::nullopt)
                .bind(7, card ? std::optional<std::int64_t>(2) : std::optional<std::int64_t>(1))
                .bind(8, std::string(debt ? "DEBT" : "PAID"))
                .bind(9, std::string(card ? "CARD" : "CASH"))
                .bind(10, std::string(debt ? "DEBT" : "PAID"))
                .bind(11, total)
                .bind(12, debt ? 0 : total);
            sale.run();
            if (returned) {
                // The return carries the time and day of its sale, so it stays in the past like
                // the sale itself.
                ret.bind(1, id).bind(2, created).bind(3, created.substr(0, 10)).bind(4, totals[0]);
                ret.run();
            }
        }
    }
    // Runs once all history is in and before the commit. The sale rows above were inserted without
    // values for returned_value and refunded.
    recountReturns(db);
    tx.commit();
    // Has to follow the commit, since inside the transaction it would have no effect. SQLite does
    // not go back over rows already written, so the ids used above must be right by themselves.
    db.exec("PRAGMA foreign_keys=ON");
}
