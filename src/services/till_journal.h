#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLockFile;
struct sqlite3;

namespace orvel {

// What the till has sent or is still to send, and the open cart, kept on disk so that a
// crash, a power cut or a lost answer loses no sale and books none twice. One process at
// a time holds a journal. Every write is on disk (synced) before it returns; a write the
// disk refuses throws std::runtime_error.
class TillJournal {
public:
    enum class Kind { Sale, Return };
    enum class State {
        ToSend,        // written, not yet sent
        AnswerUnknown, // sent, and no answer came back
        Booked,        // the server booked it; `answer` holds its answer
        Refused,       // the server refused it; `refusal` holds its text
    };
    struct Entry {
        qint64 id = 0;
        Kind kind = Kind::Sale;
        QByteArray body; // exactly as sent
        QString key;     // its Idempotency-Key
        QDateTime made;  // UTC
        State state = State::ToSend;
        QByteArray answer;
        QString refusal;
        QString owner; // who signed in when it was made: only they send it
    };
    struct Opened {
        std::unique_ptr<TillJournal> journal; // none when another process holds it
        QString notice;                       // what the cashier should be told, if anything
    };

    // Opens the journal at `path`, creating it. A file that is no readable journal is moved
    // aside (kept, never deleted) and a new journal started; the notice says where it went.
    static Opened open(const QString& path);
    ~TillJournal();
    TillJournal(const TillJournal&) = delete;
    TillJournal& operator=(const TillJournal&) = delete;

    // The open cart as last saved; none when there is none.
    std::optional<QByteArray> cart() const;
    // An empty snapshot: no open cart.
    void saveCart(const QByteArray& snapshot);
    // The same, written on the journal's own thread so that the caller never waits for the
    // disk: returns at once, and of snapshots given faster than the disk takes them only the
    // latest is written. Any write of the journal (and closing it) comes after the one
    // under way and drops one not yet begun.
    void saveCartLater(const QByteArray& snapshot);
    // What the last write on the journal's thread failed with; empty after one succeeded.
    QString cartWriteError() const;

    // With `cart`, the open cart becomes that snapshot in the same write: the lines that went
    // into the entry leave the cart exactly when the entry exists.
    qint64 add(Kind kind, const QByteArray& body, const QString& key, const QDateTime& made,
               const QString& owner = {}, const std::optional<QByteArray>& cart = std::nullopt);
    // An entry the cashier took back at the desk (the server refused it there).
    void remove(qint64 id);
    void setState(qint64 id, State state, const QByteArray& answer = {}, const QString& refusal = {});
    // Entries still to deliver (to send, or answer unknown), oldest first.
    std::vector<Entry> waiting() const;
    int waitingCount() const;
    // Every entry, oldest first.
    std::vector<Entry> entries() const;
    // What still waits or was refused, and what was booked from `deliveredSince` on, oldest
    // first: the list's rows, without reading every delivered sale the journal keeps.
    std::vector<Entry> entriesSince(const QDateTime& deliveredSince) const;
    // Booked entries made before `before` go; returns how many.
    int prune(const QDateTime& before);

private:
    struct Writer;
    TillJournal(sqlite3* db, std::unique_ptr<QLockFile> lock, std::unique_ptr<Writer> writer);
    static std::unique_ptr<TillJournal> make(const QString& path, std::unique_ptr<QLockFile> lock);
    // Waits for the write under way on the journal's thread and drops one not yet begun.
    void settleWriter();
    std::vector<Entry> select(const char* sql, std::optional<qint64> bound = std::nullopt) const;

    sqlite3* m_db;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<Writer> m_writer;
};

} // namespace orvel
