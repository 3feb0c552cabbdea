#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

struct sqlite3;

namespace orvel {

// The product records and reference data the server last sent, kept so that the desk can
// still find goods while the server cannot be reached. A cache: losing it loses nothing, so
// nothing in it is synced to disk, and a file that cannot be read is started afresh.
class ProductCache {
public:
    static std::unique_ptr<ProductCache> open(const QString& path);
    ~ProductCache();
    ProductCache(const ProductCache&) = delete;
    ProductCache& operator=(const ProductCache&) = delete;

    // The records of a search answer's "products"; each replaces what was kept for it.
    void remember(const Json& products, const QDateTime& at);
    // An answer shaped as the server's search answer: an exact barcode or SKU first, else
    // names containing the text. Each record carries "cached_at" (ms since the epoch, UTC).
    Json find(const QString& text) const;

    void rememberMetadata(const Json& record, const QDateTime& at);
    struct Kept {
        Json record;
        QDateTime at;
    };
    std::optional<Kept> metadata() const;

private:
    explicit ProductCache(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

} // namespace orvel
