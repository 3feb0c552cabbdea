#pragma once

#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvel::bo {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Db;

// A prepared statement with positional binding; values bound from outside
// input only ever go through bind(), never into the SQL text. Each connection prepares
// a text once and keeps it: preparing costs more than most requests' own work.
class Stmt {
public:
    Stmt(Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, std::int64_t v);
    Stmt& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
    Stmt& bind(int i, const std::string& v);
    Stmt& bind(int i, std::nullopt_t);
    Stmt& bind(int i, const std::optional<std::int64_t>& v);
    bool step(); // true while there is a row
    void run();  // steps to the end and resets
    void reset();

    std::int64_t i64(int col) const;
    std::optional<std::int64_t> opt(int col) const;
    std::string text(int col) const;
    bool isNull(int col) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::vector<sqlite3_stmt*>* m_idle; // where it goes back to
};

class Db {
public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return m_db; }
    void exec(const char* sql);
    std::int64_t lastId() const { return sqlite3_last_insert_rowid(m_db); }

private:
    friend class Stmt;
    sqlite3* m_db = nullptr;
    // Prepared statements not in use, by their SQL text.
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> m_idle;
};

// BEGIN IMMEDIATE: writers queue up, so stock checks and decrements are atomic.
class WriteTx {
public:
    explicit WriteTx(Db& db);
    ~WriteTx();
    void commit();

private:
    Db& m_db;
    bool m_done = false;
};

void createSchema(Db& db);
// Sets each sale's value returned and money refunded from its lines and returns.
void recountReturns(Db& db);

// Where every thread's connection opens; set once before the first db().
void useDatabase(const std::string& path);
// This thread's connection; SQLite serialises the writers.
Db& db();

} // namespace orvel::bo
