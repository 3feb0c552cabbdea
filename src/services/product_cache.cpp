/*
 * Keeps product records and one metadata record in a SQLite file, and searches the products by
 * barcode, SKU or part of a name. Opening creates the tables, or discards the file and tries once
 * more. Each product is stored as its whole JSON text beside lower-cased columns used only for
 * matching, so a search hands back the record as it was remembered, plus the time it was seen. SQL
 * errors are not reported: a failed write stores nothing and a failed read looks like an empty
 * cache.
 */
#include "services/product_cache.h"

#include <QFile>

#include <sqlite3.h>

namespace orvel {

namespace {

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3* openFile(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK ||
        !exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                  "CREATE TABLE IF NOT EXISTS products(id TEXT PRIMARY KEY, barcode TEXT, sku TEXT,"
                  " name TEXT NOT NULL, record BLOB NOT NULL, seen INTEGER NOT NULL);"
                  "CREATE TABLE IF NOT EXISTS meta(one INTEGER PRIMARY KEY CHECK (one = 1),"
                  " record BLOB NOT NULL, seen INTEGER NOT NULL);")) {
        // SQLite usually hands out a handle even when opening fails, so it is closed on this path
        // too; closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// A number gives its JSON text, so a barcode sent as 4601 is matched as "4601"; other types give
// an empty string.
QString textOf(const Json& record, const char* key) {
    const Json& v = member(record, key);
    if (v.is_string()) {
        return QString::fromStdString(v.get<std::string>());
    }
    return v.is_number() ? QString::fromStdString(v.dump()) : QString();
}

void bindText(sqlite3_stmt* s, int i, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(s, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// LIKE's own characters in the cashier's text match only themselves.
QString likePattern(const QString& text) {
    // The backslash must be doubled first, or it would double the ones added for % and _. The text
    // 5%_A becomes %5\%\_a%, which finds a literal "5%_a" anywhere in the column.
    QString escaped = text.toLower();
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

std::unique_ptr<ProductCache> ProductCache::open(const QString& path) {
    sqlite3* db = openFile(path);
    if (!db) {
        // Nothing in it is needed: start afresh.
        QFile::remove(path);
        // A write-ahead log left from the old file must not be met by the new one.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        db = openFile(path);
    }
    return db ? std::unique_ptr<ProductCache>(new ProductCache(db)) : nullptr;
}

ProductCache::~ProductCache() {
    sqlite3_close(m_db);
}

void ProductCache::remember(const Json& products, const QDateTime& at) {
    if (!products.is_array() || products.empty()) {
        return;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "INSERT OR REPLACE INTO products(id, barcode, sku, name, record, seen)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           -1, &s, nullptr) != SQLITE_OK) {
        return;
    }
    // One transaction for the batch: otherwise each row would be a commit of its own.
    exec(m_db, "BEGIN");
    for (const Json& p : products) {
        if (!p.is_object() || member(p, "item_id").is_null()) {
            continue;
        }
        // Item 7 with variant 3 gets the id 7/3, so variants of an item are separate rows and a
        // repeat of the same pair replaces its row.
        const std::string id = member(p, "item_id").dump() + "/" + member(p, "variant_id").dump();
        sqlite3_bind_text(s, 1, id.c_str(), int(id.size()), SQLITE_TRANSIENT);
        bindText(s, 2, textOf(p, "barcode"));
        bindText(s, 3, textOf(p, "sku").toLower());
        // Lower-cased by Qt because SQLite's LIKE ignores case only for ASCII letters; find()
        // lowers its text the same way, so Cyrillic names match too.
        bindText(s, 4, (textOf(p, "name") + QLatin1Char(' ') + textOf(p, "variant")).toLower());
        const std::string record = p.dump();
        sqlite3_bind_blob(s, 5, record.data(), int(record.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 6, at.toMSecsSinceEpoch());
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    exec(m_db, "COMMIT");
    sqlite3_finalize(s);
}

Json ProductCache::find(const QString& text) const {
    Json products = Json::array();
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return Json{{"products", products}};
    }
    const auto collect = [&](const char* sql, const QString& a, const QString& b) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) {
            return;
        }
        bindText(s, 1, a);
        // The name query has no ?2; binding it there only returns an error code, which is ignored.
        bindText(s, 2, b);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 0));
            // With exceptions off, unreadable bytes give a discarded value, which is no object, so
            // that row is skipped.
            Json record = Json::parse(bytes, bytes + sqlite3_column_bytes(s, 0), nullptr, false);
            if (record.is_object()) {
                record["cached_at"] = sqlite3_column_int64(s, 1);
                products.push_back(std::move(record));
            }
        }
        sqlite3_finalize(s);
    };
    collect("SELECT record, seen FROM products WHERE barcode = ?1 OR sku = ?2 ORDER BY name", t, t.toLower());
    // The substring search runs only when the exact one found nothing, so a scanned barcode is not
    // mixed with goods that merely resemble it.
    if (products.empty()) {
        collect("SELECT record, seen FROM products WHERE name LIKE ?1 ESCAPE '\\' OR sku LIKE ?1 ESCAPE '\\'"
                " ORDER BY name LIMIT 50",
                likePattern(t), QString());
    }
    return Json{{"products", products}};
}

void ProductCache::rememberMetadata(const Json& record, const QDateTime& at) {
    sqlite3_stmt* s = nullptr;
    // The key is fixed at 1, so a new record replaces the old one.
    if (sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO meta(one, record, seen) VALUES (1, ?1, ?2)", -1, &s,
                           nullptr) != SQLITE_OK) {
        return;
    }
    const std::string bytes = record.dump();
    sqlite3_bind_blob(s, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, at.toMSecsSinceEpoch());
    sqlite3_step(s);
    sqlite3_finalize(s);
}

std::optional<ProductCache::Kept> ProductCache::metadata() const {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT record, seen FROM meta WHERE one = 1", -1, &s, nullptr) !=
        SQLITE_OK) {
        return std::nullopt;
    }
    std::optional<Kept> out;
    if (sqlite3_step(s) == SQLITE_ROW) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 0));
        Json record = Json::parse(bytes, bytes + sqlite3_column_bytes(s, 0), nullptr, false);
        if (record.is_object()) {
            out =
                Kept{std::move(record), QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(s, 1), Qt::UTC)};
        }
    }
    sqlite3_finalize(s);
    return out;
}

} // namespace orvel
