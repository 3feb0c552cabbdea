#pragma once

#include "services/api_service.h"
#include "services/till_journal.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace orvel {

// Delivers what the journal holds: oldest first, one at a time, each with its own key, so
// that a repeat after a lost answer is booked once. It runs when asked, whenever the server
// has just answered another call, and, while entries wait after a failure, again on a timer.
// Only the entries of whoever is signed in go out: the server keeps keys per user.
class TillSender final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TillSender)
public:
    enum class Result {
        Booked,       // `answer` holds the server's answer
        Refused,      // `text` holds the server's reason; a person must look at it
        NoAnswer,     // sent, and no answer came: it goes again later
        NotSent,      // an earlier entry could not go, so this one did not either
        SignInNeeded, // the server wants a sign-in first
    };
    struct Outcome {
        Result result = Result::NotSent;
        QByteArray answer;
        QString text;
        // Surely not booked, though not refused: no attempt at it ever reached the server (or
        // the server turned it away unread), this one included.
        bool notSent = false;
    };

    TillSender(TillJournal* journal, ApiSettings settings, std::shared_ptr<SessionStore> store,
               QObject* parent = nullptr);

    TillJournal* journal() const { return m_journal; }

    // Writes a sale or return to the journal (with what stays of the open cart, in the same
    // write) and sends it when its turn comes. Throws what the journal throws.
    qint64 submit(TillJournal::Kind kind, const QByteArray& body, const QString& key,
                  const std::optional<QByteArray>& cart);
    // Starts delivering now unless it already is.
    void kick();
    // Sales and returns still to deliver, of every cashier.
    int waitingCount() const { return m_waiting; }
    bool running() const { return m_running; }

    // An entry whose outcome a screen is waiting for; the others' outcomes go to notices.
    void claim(qint64 id) { m_claimed.insert(id); }
    void release(qint64 id) { m_claimed.remove(id); }
    bool claimed(qint64 id) const { return m_claimed.contains(id); }

    // The short reference a sale carries until the server gives it a number: from its key,
    // so that it is the same on the receipt, in the list and after a restart.
    static QString localReference(const QString& key);

    // The first wait after a failed delivery; each further failure doubles it up to a minute.
    void setRetryDelay(int ms) { m_firstDelay = ms; }

signals:
    void sending(qint64 id);
    void settled(qint64 id, const orvel::TillSender::Outcome& outcome);
    void waitingChanged(int count);
    // The journal refused a write or a read: the text says why.
    void journalFailed(const QString& text);

private:
    QCoro::Task<> run();
    void recount();
    void scheduleRetry();

    TillJournal* m_journal;
    ApiService m_api;
    std::shared_ptr<SessionStore> m_store;
    QSet<qint64> m_claimed;
    QTimer m_retry;
    int m_firstDelay = 5000;
    int m_delay = 0;
    int m_waiting = 0;
    bool m_running = false;
    bool m_again = false;
};

} // namespace orvel
