/*
 * Wraps SQLite for the request handlers: each thread opens a connection on its first db() call,
 * and that connection keeps its prepared statements for reuse. A Stmt takes an idle statement from
 * its connection, or prepares one, and hands it back reset when destroyed. WriteTx puts BEGIN
 * IMMEDIATE and COMMIT around a group of statements and rolls back if it is destroyed uncommitted.
 * A Stmt points into its Db's lists, so it must not outlive the Db.
 */
#include "db.h"

namespace orvel::bo {

// The lists are keyed by the SQL text, not its address, so a query assembled at run time finds its
// earlier statement too. A statement in use is out of the list, so two live Stmts with the same
// text get separate ones and don't disturb each other's rows. The pointer kept in m_idle survives
// new texts, because an unordered_map doesn't move its elements when it grows.
Stmt::Stmt(Db& db, const char* sql) : m_db(db.handle()), m_idle(&db.m_idle[sql]) {
    if (!m_idle->empty()) {
        m_stmt = m_idle->back();
        m_idle->pop_back();
        return;
    }
    // Only the first statement of a text is compiled; scripts of several go through Db::exec. If
    // this throws, the destructor doesn't run, so no null statement gets into the list.
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK) {
        throw DbError(std::string("prepare: ") + sqlite3_errmsg(m_db));
    }
}

Stmt::~Stmt() {
    // Reset ends its read of the database, as finalising did.
    reset();
    m_idle->push_back(m_stmt);
}

// Parameters count from 1, while the columns of i64(), text() and the others count from 0.
Stmt& Stmt::bind(int i, std::int64_t v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
}

Stmt& Stmt::bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound.
    sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind(int i, std::nullopt_t) {
    sqlite3_bind_null(m_stmt, i);
    return *this;
}

Stmt& Stmt::bind(int i, const std::optional<std::int64_t>& v) {
    return v ? bind(i, *v) : bind(i, std::nullopt);
}

bool Stmt::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // This includes a lock still held by another connection after the busy time-out.
    throw DbError(std::string("step: ") + sqlite3_errmsg(m_db));
}

void Stmt::run() {
    while (step()) {
    }
    reset();
}

// sqlite3_reset keeps the bound values, so they are cleared separately; otherwise the next user of
// a kept statement could inherit a value it didn't bind. The result of the reset only repeats an
// error that step() has already thrown.
void Stmt::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

// NULL reads as 0 here; use opt() or isNull() where the two differ.
std::int64_t Stmt::i64(int col) const {
    return sqlite3_column_int64(m_stmt, col);
}

std::optional<std::int64_t> Stmt::opt(int col) const {
    if (isNull(col)) {
        return std::nullopt;
    }
    return i64(col);
}

std::string Stmt::text(int col) const {
    // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
    // NULL becomes an empty string.
    const auto* p = sqlite3_column_text(m_stmt, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
             : std::string();
}

// Ask before reading the column: SQLite leaves the type undefined once a read has converted the
// value.
bool Stmt::isNull(int col) const {
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

Db::Db(const std::string& path) {
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        throw DbError("cannot open database " + path);
    }
    // Lets a BEGIN IMMEDIATE wait up to 30 seconds for another thread's transaction instead of
    // failing at once.
    sqlite3_busy_timeout(m_db, 30000);
    // Without it a LIKE on a bound pattern plans by the bound value, so every new search
    // term prepares its statement again and the kept statement saves nothing.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    // foreign_keys holds per connection, so it has to be set on each one for the schema's
    // REFERENCES to be enforced.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

// sqlite3_close refuses to close while statements are left, so the idle ones are finalised first.
Db::~Db() {
    for (auto& [sql, stmts] : m_idle) {
        for (sqlite3_stmt* st : stmts) {
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(m_db);
}

// The script stops at its first error, and what ran before stays in effect unless a transaction
// surrounds it.
void Db::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "exec failed";
        sqlite3_free(err);
        throw DbError(msg);
    }
}

WriteTx::WriteTx(Db& db) : m_db(db) {
    // If the lock isn't obtained this throws, the destructor doesn't run, and no ROLLBACK is sent
    // for a transaction that never began.
    Stmt(m_db, "BEGIN IMMEDIATE").run();
}

WriteTx::~WriteTx() {
    if (!m_done) {
        // The destructor may be running because of another exception, and a second one leaving it
        // would end the program. ROLLBACK can fail when SQLite has already rolled back by itself.
        try {
            Stmt(m_db, "ROLLBACK").run();
        } catch (...) {
        }
    }
}

void WriteTx::commit() {
    Stmt(m_db, "COMMIT").run();
    // Set only after COMMIT has succeeded, so a failed one is still rolled back by the destructor.
    m_done = true;
}

namespace {
std::string g_path;
} // namespace

void useDatabase(const std::string& path) {
    g_path = path;
}

Db& db() {
    // The path is read at the thread's first call; a later useDatabase() doesn't move a connection
    // already open.
    thread_local Db conn(g_path);
    return conn;
}

// Can run on a database already filled: existing tables and the till's cash are left alone. For
// the same reason a column added to a CREATE TABLE doesn't reach an existing table and needs its
// own ALTER, as below.
void createSchema(Db& db) {
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, username TEXT UNIQUE NOT NULL, full_name TEXT NOT NULL,
  salt BLOB NOT NULL, hash BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS clients (id INTEGER PRIMARY KEY, name TEXT NOT NULL, phone TEXT);
CREATE TABLE IF NOT EXISTS couriers (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS warehouses (id INTEGER PRIMARY KEY, name TEXT NOT NULL, is_default INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, balance INTEGER NOT NULL, is_default INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, variant_id INTEGER, name TEXT NOT NULL,
  name_lc TEXT NOT NULL, variant TEXT, sku TEXT NOT NULL, barcode TEXT NOT NULL,
  price INTEGER NOT NULL, unit TEXT NOT NULL, is_product INTEGER NOT NULL, stock INTEGER);
CREATE INDEX IF NOT EXISTS products_barcode ON products(barcode);
-- SKUs are typed in any case; the search matches them so.
CREATE INDEX IF NOT EXISTS products_sku_nocase ON products(sku COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS till (id INTEGER PRIMARY KEY CHECK (id = 1), cash INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sales (
  id INTEGER PRIMARY KEY, sale_number TEXT UNIQUE NOT NULL, created_at TEXT NOT NULL, day TEXT NOT NULL,
  client_id INTEGER REFERENCES clients(id), courier_id INTEGER REFERENCES couriers(id),
  warehouse_id INTEGER, account_id INTEGER, payment_status TEXT NOT NULL, payment_method TEXT NOT NULL,
  status TEXT NOT NULL, total INTEGER NOT NULL, paid INTEGER NOT NULL, owner_id INTEGER NOT NULL,
  returned_value INTEGER NOT NULL DEFAULT 0, refunded INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sales_day ON sales(day);
CREATE TABLE IF NOT EXISTS sale_items (
  id INTEGER PRIMARY KEY, sale_id INTEGER NOT NULL REFERENCES sales(id), product_id INTEGER NOT NULL,
  name TEXT NOT NULL, variant TEXT, sku TEXT, quantity INTEGER NOT NULL, price INTEGER NOT NULL,
  discount INTEGER NOT NULL, total INTEGER NOT NULL, returned INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sale_items_sale ON sale_items(sale_id);
CREATE TABLE IF NOT EXISTS returns (
  id INTEGER PRIMARY KEY, sale_id INTEGER NOT NULL REFERENCES sales(id), created_at TEXT NOT NULL,
  day TEXT NOT NULL, refund INTEGER NOT NULL, account_id INTEGER, reason TEXT NOT NULL, owner_id INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS returns_day ON returns(day);
CREATE TABLE IF NOT EXISTS return_items (
  id INTEGER PRIMARY KEY, return_id INTEGER NOT NULL REFERENCES returns(id),
  sale_item_id INTEGER NOT NULL REFERENCES sale_items(id), quantity INTEGER NOT NULL, total INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS idempotency (
  owner_id INTEGER NOT NULL, key TEXT NOT NULL, kind TEXT NOT NULL, body_hash TEXT NOT NULL,
  answer TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (owner_id, key));
INSERT OR IGNORE INTO till (id, cash) VALUES (1, 0);
)SQL");
    // A data folder from before sales kept what came back of them.
    bool kept = false;
    {
        Stmt cols(db, "SELECT 1 FROM pragma_table_info('sales') WHERE name = 'returned_value'");
        kept = cols.step();
    }
    if (!kept) {
        db.exec("ALTER TABLE sales ADD COLUMN returned_value INTEGER NOT NULL DEFAULT 0;"
                "ALTER TABLE sales ADD COLUMN refunded INTEGER NOT NULL DEFAULT 0;");
        // The added columns start at 0, so sales with earlier returns need their figures worked
        // out.
        recountReturns(db);
    }
}

// Overwrites the figures rather than adding to them, so a second run gives the same result. The
// 1.0 forces a real division: for a total of 2000 with 1000 of 3000 returned, 666.67 rounds to
// 667, where integer division would give 666.
void recountReturns(Db& db) {
    // A line's returned part is worth its share of the line, rounded once over all its returns.
    db.exec(R"SQL(
UPDATE sales SET
  returned_value = (SELECT COALESCE(SUM(ROUND(total * returned * 1.0 / quantity)), 0)
                    FROM sale_items WHERE sale_id = sales.id AND returned > 0 AND quantity > 0),
  refunded = (SELECT COALESCE(SUM(refund), 0) FROM returns WHERE sale_id = sales.id)
WHERE id IN (SELECT sale_id FROM returns UNION SELECT sale_id FROM sale_items WHERE returned > 0);
)SQL");
}

} // namespace orvel::bo
