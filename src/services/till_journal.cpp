/*
 * Keeps the till's entries and its current cart in one SQLite file that a lock file guards against
 * a second program. Entries are written on the caller's thread through a fully synced connection,
 * while frequent cart saves go to a background thread with its own connection, which keeps only
 * the newest snapshot. Calls that store a cart directly first settle that thread, so an older cart
 * cannot land on top of a newer one. Opening checks the file and upgrades its layout; a damaged
 * file is renamed aside and a new one started, while other failures leave it in place. After
 * opening, SQL errors reach the caller as exceptions.
 */
#include "services/till_journal.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <stdexcept>
#include <thread>

namespace orvel {

namespace {

constexpr int kSchemaVersion = 2;

struct JournalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file itself is no readable journal; anything else (no permission, a newer build's
// format) leaves it where it is, since it may hold sales still to send.
struct DamagedJournal : JournalError {
    using JournalError::JournalError;
};

// Reads the connection's last error, so it must be called before anything else uses that
// connection. The mask reduces an extended code to its primary one: 267, a kind of corruption,
// becomes 11, SQLITE_CORRUPT.
[[noreturn]] void fail(sqlite3* db) {
    const int code = sqlite3_errcode(db) & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        throw DamagedJournal(sqlite3_errmsg(db));
    }
    throw JournalError(sqlite3_errmsg(db));
}

// One prepared statement, finalised however the scope ends.
class Statement {
public:
    // If this throws, the destructor does not run, but a failed prepare leaves the statement null,
    // so nothing leaks.
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            fail(db);
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the columns read below count from 0.
    Statement& bind(int i, qint64 v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    // An empty array is stored as a zero-length blob, not as NULL, which the NOT NULL columns rely
    // on.
    Statement& bind(int i, const QByteArray& v) {
        sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Text is stored as a UTF-8 blob even in TEXT columns. SQLite never finds a blob equal to
    // text, so a query comparing such a column with a text literal would match nothing.
    Statement& bind(int i, const QString& v) { return bind(i, v.toUtf8()); }
    // True means a row is ready to read, false that the statement has finished; any other result
    // throws.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            fail(m_db);
        }
        return false;
    }
    qint64 i64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QByteArray bytes(int col) const {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, col)),
                          sqlite3_column_bytes(m_stmt, col));
    }
    QString text(int col) const { return QString::fromUtf8(bytes(col)); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void execOn(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        fail(db);
    }
}

// Opens and checks the file, or throws: a file another build wrote in a later format, a
// damaged or truncated one, or one that is no database at all.
sqlite3* openChecked(const QString& path, bool check = true) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close. The handle is
        // null only when SQLite could not allocate one.
        const std::string message = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        throw JournalError(message);
    }
    try {
        // A sale is on disk before its request leaves: every commit is synced. The cart's own
        // connection may be writing: wait for it rather than fail.
        sqlite3_busy_timeout(db, 10000);
        // The write-ahead mode is recorded in the file by the checked connection, so this one need
        // not set it. In that mode NORMAL leaves commits unsynced until a checkpoint.
        if (!check) {
            // The cart's own connection: synced by the checkpoint its thread runs (see Writer).
            execOn(db, "PRAGMA synchronous=NORMAL;");
            return db;
        }
        execOn(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        {
            // A sound file gives the single row "ok"; otherwise the rows describe the damage. The
            // inner block finalises the statement before the tables are changed.
            Statement check(db, "PRAGMA quick_check");
            if (!check.step() || check.text(0) != QLatin1String("ok")) {
                throw DamagedJournal("the file is damaged");
            }
        }
        Statement version(db, "PRAGMA user_version");
        version.step();
        const qint64 v = version.i64(0);
        // A new file reports 0 and gets the full tables below, 1 also gets the owner column, and 2
        // is already current. 3 throws the plain error rather than the damaged one, so open()
        // leaves that file where it is.
        if (v > kSchemaVersion) {
            throw JournalError("written by a newer version");
        }
        execOn(db, "CREATE TABLE IF NOT EXISTS entries(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " kind INTEGER NOT NULL, body BLOB NOT NULL, key TEXT NOT NULL,"
                   " made INTEGER NOT NULL, state INTEGER NOT NULL,"
                   " answer BLOB NOT NULL DEFAULT x'', refusal TEXT NOT NULL DEFAULT '',"
                   " owner TEXT NOT NULL DEFAULT '');"
                   "CREATE TABLE IF NOT EXISTS cart(one INTEGER PRIMARY KEY CHECK (one = 1),"
                   " snapshot BLOB NOT NULL);");
        // CREATE TABLE IF NOT EXISTS leaves an existing table as it was, so the column has to be
        // added here.
        if (v == 1) {
            execOn(db, "ALTER TABLE entries ADD COLUMN owner TEXT NOT NULL DEFAULT ''");
        }
        // Rows carry whole bodies and answers: without it, counting what waits or pruning
        // what was delivered reads the whole file.
        execOn(db, "CREATE INDEX IF NOT EXISTS entries_state ON entries(state, made)");
        execOn(db, "PRAGMA user_version=2");
        // Every column read later is there, whatever wrote the file.
        Statement probe(
            db, "SELECT id, kind, body, key, made, state, answer, refusal, owner FROM entries LIMIT 0");
        // No row is read: a missing column already fails when the statement is prepared. That is
        // not counted as damage, so the file is not moved aside.
        probe.step();
    } catch (...) {
        // The statements above are finalised by the time this runs, so the connection can close.
        sqlite3_close(db);
        throw;
    }
    return db;
}

// An empty snapshot removes the row, and cart() then returns nothing; any other one inserts or
// replaces row 1.
void writeCart(sqlite3* db, const QByteArray& snapshot) {
    if (snapshot.isEmpty()) {
        Statement(db, "DELETE FROM cart").step();
        return;
    }
    Statement s(db, "INSERT INTO cart(one, snapshot) VALUES (1, ?1)"
                    " ON CONFLICT(one) DO UPDATE SET snapshot = excluded.snapshot");
    s.bind(1, snapshot).step();
}

} // namespace

// The cart's writes, on a thread and a connection of their own.
struct TillJournal::Writer {
    sqlite3* db = nullptr;
    // Guards next, busy, stop and error, which other threads touch as well; unsynced belongs to
    // the writer thread alone.
    std::mutex mutex;
    std::condition_variable wake;
    // One slot, not a queue: if three carts arrive during a write, only the third is written after
    // it.
    std::optional<QByteArray> next;
    // True while a snapshot already taken from the slot is being written without the mutex.
    bool busy = false;
    bool stop = false;
    QString error;
    std::thread thread;

    bool unsynced = false;

    explicit Writer(sqlite3* connection) : db(connection) {
        // Started in the body, when all the members the thread uses have been initialised.
        thread = std::thread([this] { run(); });
    }
    ~Writer() {
        {
            std::lock_guard lock(mutex);
            // Set under the mutex, so the thread cannot miss it between testing its condition and
            // going to sleep.
            stop = true;
        }
        wake.notify_all();
        // The thread uses the connection until it ends, so the join must come before the close.
        thread.join();
        sqlite3_close(db);
    }
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // A cart write reaches the disk a moment after the changes pause, not while a scan's
            // searches are still running: a killed program loses nothing either way, and a power
            // cut at most the last quarter of a second. A sale's own write is synced at once.
            if (!wake.wait_for(lock, std::chrono::milliseconds(unsynced ? 250 : 3600'000),
                               [this] { return stop || next; })) {
                // The wait ran out with nothing new. After writes at 0, 100 and 200 ms the
                // checkpoint comes at about 450 ms, because each write starts the 250 ms again.
                // With nothing unsynced, the hourly wake-up just goes back to waiting.
                if (unsynced) {
                    unsynced = false;
                    // Released during the disk work so that saveCartLater() does not wait for it.
                    // A cart left meanwhile is seen at once, as the wait tests its condition
                    // before sleeping.
                    lock.unlock();
                    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                    lock.lock();
                }
                continue;
            }
            // A stop with a cart still in the slot does not end here: that cart is written first,
            // and the next round finds the slot empty.
            if (!next) {
                if (unsynced) {
                    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                }
                return; // stopping, and the latest is written
            }
            const QByteArray snapshot = *std::exchange(next, std::nullopt);
            busy = true;
            lock.unlock();
            QString failed;
            try {
                writeCart(db, snapshot);
            } catch (const std::exception& e) {
                // An exception leaving the thread would end the program, so the failure is kept as
                // text for cartWriteError().
                failed = QString::fromUtf8(e.what());
            }
            lock.lock();
            busy = false;
            unsynced = failed.isEmpty();
            // Replaced after each write, so a later success clears an earlier error.
            error = failed;
            // Wakes settleWriter(), which may be waiting for busy to clear.
            wake.notify_all();
        }
    }
};

TillJournal::TillJournal(sqlite3* db, std::unique_ptr<QLockFile> lock, std::unique_ptr<Writer> writer)
    : m_db(db), m_lock(std::move(lock)), m_writer(std::move(writer)) {}

TillJournal::~TillJournal() {
    // First the writer, which saves its last cart and closes its own connection, then the main
    // connection. Members are destroyed after this body, so a held lock outlasts both.
    m_writer.reset();
    sqlite3_close(m_db);
}

// Drops the cart still in the slot and waits out the one being written. Afterwards the writer has
// nothing older to store, until the next saveCartLater().
void TillJournal::settleWriter() {
    std::unique_lock lock(m_writer->mutex);
    m_writer->next.reset();
    m_writer->wake.wait(lock, [this] { return !m_writer->busy; });
}

void TillJournal::saveCartLater(const QByteArray& snapshot) {
    {
        std::lock_guard lock(m_writer->mutex);
        m_writer->next = snapshot;
    }
    m_writer->wake.notify_all();
}

QString TillJournal::cartWriteError() const {
    std::lock_guard lock(m_writer->mutex);
    return m_writer->error;
}

std::unique_ptr<TillJournal> TillJournal::make(const QString& path, std::unique_ptr<QLockFile> lock) {
    // The checked connection must come first: it sets the journal mode and creates the tables that
    // the cart's connection relies on.
    sqlite3* db = openChecked(path);
    sqlite3* cartDb = nullptr;
    try {
        cartDb = openChecked(path, false); // checked just now
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return std::unique_ptr<TillJournal>(
        new TillJournal(db, std::move(lock), std::make_unique<Writer>(cartDb)));
}

// Gives a journal with no text when all went well, a journal with a notice when a damaged file was
// replaced, or no journal with the reason.
TillJournal::Opened TillJournal::open(const QString& path) {
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Does not wait: a lock held elsewhere is reported at once.
    if (!lock->tryLock(0)) {
        return {nullptr, QStringLiteral("Журнал кассы открыт другой программой; продажи не сохраняются")};
    }
    try {
        return {make(path, std::move(lock)), QString()};
    } catch (const DamagedJournal&) {
    } catch (const std::exception& e) {
        return {nullptr, QStringLiteral("Журнал кассы не открывается: ") + QString::fromUtf8(e.what())};
    }
    // Kept for whoever looks into it, never deleted; the till goes on with a new journal.
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    bool moved = QFile::rename(path, aside);
    for (const char* part : {"-wal", "-shm"}) {
        const QString side = path + QLatin1String(part);
        if (QFileInfo::exists(side)) {
            // The rename stands before the && so that it is tried even if an earlier one failed.
            // The side files get the same new base name, so SQLite still finds them beside the
            // damaged file.
            moved = QFile::rename(side, aside + QLatin1String(part)) && moved;
        }
    }
    // No new journal is begun beside remains of the old one.
    if (!moved) {
        return {nullptr, QStringLiteral("Журнал кассы повреждён и не открывается: ") + path};
    }
    try {
        return {make(path, std::move(lock)), QStringLiteral("Журнал кассы был повреждён и сохранён как ") +
                                                 aside + QStringLiteral("; начат новый")};
    } catch (const std::exception& e) {
        return {nullptr, QStringLiteral("Журнал кассы не открывается: ") + QString::fromUtf8(e.what())};
    }
}

std::optional<QByteArray> TillJournal::cart() const {
    Statement s(m_db, "SELECT snapshot FROM cart WHERE one = 1");
    if (!s.step()) {
        return std::nullopt;
    }
    return s.bytes(0);
}

void TillJournal::saveCart(const QByteArray& snapshot) {
    // Otherwise a cart queued earlier could be written after this one and replace it.
    settleWriter();
    writeCart(m_db, snapshot);
}

qint64 TillJournal::add(Kind kind, const QByteArray& body, const QString& key, const QDateTime& made,
                        const QString& owner, const std::optional<QByteArray>& cart) {
    // An older cart written after this would bring back the lines that go into the entry.
    if (cart) {
        settleWriter();
    }
    // Takes the write lock at once, so any wait for the cart's connection, up to ten seconds,
    // happens here and not halfway through.
    execOn(m_db, "BEGIN IMMEDIATE");
    try {
        Statement s(m_db, "INSERT INTO entries(kind, body, key, made, state, owner)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        s.bind(1, qint64(kind))
            .bind(2, body)
            .bind(3, key)
            .bind(4, made.toMSecsSinceEpoch())
            .bind(5, qint64(State::ToSend))
            .bind(6, owner);
        s.step();
        // Read before the cart is written, because inserting the cart row on this connection would
        // change the last row id.
        const qint64 id = sqlite3_last_insert_rowid(m_db);
        // Entry and cart are committed together, so a power cut cannot leave sold lines in both.
        // Without a cart argument the saved cart stays as it is; an empty one deletes it.
        if (cart) {
            writeCart(m_db, *cart);
        }
        execOn(m_db, "COMMIT");
        return id;
    } catch (...) {
        // Called directly, not through execOn(), so that a failed rollback cannot throw and hide
        // the first error.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TillJournal::remove(qint64 id) {
    Statement s(m_db, "DELETE FROM entries WHERE id = ?1");
    s.bind(1, id).step();
}

// Answer and refusal are overwritten along with the state, so a caller who wants to keep earlier
// ones must pass them again. An unknown id changes nothing.
void TillJournal::setState(qint64 id, State state, const QByteArray& answer, const QString& refusal) {
    Statement s(m_db, "UPDATE entries SET state = ?2, answer = ?3, refusal = ?4 WHERE id = ?1");
    s.bind(1, id).bind(2, qint64(state)).bind(3, answer).bind(4, refusal).step();
}

// Columns are read by position, so each query passed in must list the same nine in this order and
// use at most the parameter ?1.
std::vector<TillJournal::Entry> TillJournal::select(const char* sql, std::optional<qint64> bound) const {
    Statement s(m_db, sql);
    if (bound) {
        s.bind(1, *bound);
    }
    std::vector<Entry> out;
    while (s.step()) {
        Entry e;
        e.id = s.i64(0);
        e.kind = Kind(s.i64(1));
        e.body = s.bytes(2);
        e.key = s.text(3);
        e.made = QDateTime::fromMSecsSinceEpoch(s.i64(4), Qt::UTC);
        e.state = State(s.i64(5));
        e.answer = s.bytes(6);
        e.refusal = s.text(7);
        e.owner = s.text(8);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<TillJournal::Entry> TillJournal::waiting() const {
    // These queries write states as bare numbers, so renumbering State would change which rows
    // they pick.
    return select("SELECT id, kind, body, key, made, state, answer, refusal, owner FROM entries"
                  " WHERE state IN (0, 1) ORDER BY id");
}

int TillJournal::waitingCount() const {
    Statement s(m_db, "SELECT COUNT(*) FROM entries WHERE state IN (0, 1)");
    // COUNT gives one row even for an empty table, so the result needs no test.
    s.step();
    return int(s.i64(0));
}

std::vector<TillJournal::Entry> TillJournal::entries() const {
    return select("SELECT id, kind, body, key, made, state, answer, refusal, owner FROM entries ORDER BY id");
}

std::vector<TillJournal::Entry> TillJournal::entriesSince(const QDateTime& deliveredSince) const {
    // Entries in other states are returned whatever their age; the bound limits state 2 alone. It
    // matches prune(): for a bound of 1000, a row made at 1000 is listed here and kept there, and
    // one made at 999 is left out here and deleted there.
    return select("SELECT id, kind, body, key, made, state, answer, refusal, owner FROM entries"
                  " WHERE state <> 2 OR made >= ?1 ORDER BY id",
                  deliveredSince.toMSecsSinceEpoch());
}

int TillJournal::prune(const QDateTime& before) {
    Statement s(m_db, "DELETE FROM entries WHERE state = 2 AND made < ?1");
    s.bind(1, before.toMSecsSinceEpoch()).step();
    // Counts the rows of the latest change on this connection, so it must directly follow the
    // delete.
    return sqlite3_changes(m_db);
}

} // namespace orvel
