/*
 * Delivers journal entries one by one and writes back what became of them. submit() stores an
 * entry and queues kick(), which starts run() or, if one is under way, notes in m_again that
 * another pass is wanted. The coroutine run() takes the oldest entry of the signed-in user, marks
 * it, sends it, and goes on until none is left or one cannot get through. After a missing answer
 * scheduleRetry() arms m_retry, whose timeout leads back to kick().
 */
#include "services/till_sender.h"

#include "core/failure.h"
#include "services/session_store.h"

#include <QPointer>

namespace orvel {

namespace {

constexpr int kLongestDelayMs = 60000;

// Sorts a status by whether a repeat could help: 409 is final, while 408, 425, 429 and 503 all end
// as NoAnswer and are tried again.
TillSender::Outcome outcomeOf(const StatusFailure& f) {
    const int status = f.status();
    if (status == 401 || status == 403) {
        return {TillSender::Result::SignInNeeded, {}, f.text()};
    }
    // The server looked at it and said no; anything else may pass on a later try.
    if (status >= 400 && status < 500 && status != 408 && status != 425 && status != 429) {
        return {TillSender::Result::Refused, {}, f.text()};
    }
    return {TillSender::Result::NoAnswer, {}, f.text()};
}

} // namespace

// m_api is declared before m_store, so it gets `store` before the move empties it; swapping the
// two members would hand m_api a null pointer.
TillSender::TillSender(TillJournal* journal, ApiSettings settings, std::shared_ptr<SessionStore> store,
                       QObject* parent)
    : QObject(parent), m_journal(journal), m_api(std::move(settings), store), m_store(std::move(store)) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TillSender::kick);
    // The server is back: what waits goes, once the call that found it has resumed.
    connect(ServerEvents::instance(), &ServerEvents::answered, this, [this] {
        if (m_waiting > 0 && !m_running) {
            QTimer::singleShot(0, this, &TillSender::kick);
        }
    });
    // Counts what an earlier process left. Nobody can be connected yet, so the starting number has
    // to be read from waitingCount().
    recount();
}

qint64 TillSender::submit(TillJournal::Kind kind, const QByteArray& body, const QString& key,
                          const std::optional<QByteArray>& cart) {
    // The name stored here is what run() compares later: the entry waits until the same user is
    // signed in. A throw leaves before anything is queued.
    const qint64 id =
        m_journal->add(kind, body, key, QDateTime::currentDateTimeUtc(), m_store->userName(), cart);
    recount();
    // After this event, so that whoever submitted it can claim it first.
    QTimer::singleShot(0, this, &TillSender::kick);
    return id;
}

// Takes the first eight letters or digits: key "3f2a-91bc-77" ends as "3F2A91BC" after the prefix.
// Keys alike in those eight share a reference.
QString TillSender::localReference(const QString& key) {
    QString hex;
    for (const QChar c : key) {
        if (c.isLetterOrNumber()) {
            hex += c.toUpper();
        }
        if (hex.size() == 8) {
            break;
        }
    }
    return QStringLiteral("Б/С-") + hex;
}

// A second run at the same time could send the same entry twice. run() sets m_running before it
// first suspends, so the next kick() already sees it.
void TillSender::kick() {
    if (m_running) {
        m_again = true;
        return;
    }
    m_retry.stop();
    run();
}

void TillSender::recount() {
    int n = m_waiting;
    try {
        // If the read fails, the old count stands rather than dropping to zero.
        n = m_journal->waitingCount();
    } catch (const std::exception& e) {
        emit journalFailed(QString::fromUtf8(e.what()));
    }
    if (n != m_waiting) {
        m_waiting = n;
        emit waitingChanged(n);
    }
}

void TillSender::scheduleRetry() {
    // From the default 5000 the waits are 5, 10, 20, 40 and then 60 s, until a run that nothing
    // stopped sets m_delay back to 0.
    m_delay = m_delay == 0 ? m_firstDelay : std::min(m_delay * 2, kLongestDelayMs);
    m_retry.start(m_delay);
}

QCoro::Task<> TillSender::run() {
    // The sender may be destroyed while the coroutine is suspended: `guard` tells, and the copied
    // `api` lives in the coroutine's own frame.
    QPointer<TillSender> guard = this;
    ApiService api = m_api;
    m_running = true;
    m_again = false;
    std::optional<Outcome> stopped;
    qint64 stoppedAt = 0;
    const auto mine = [this] {
        // Read afresh for each entry, so a change of user during a run counts from the next one.
        const QString owner = m_store->userName();
        std::vector<TillJournal::Entry> out;
        for (TillJournal::Entry& e : m_journal->waiting()) {
            if (e.owner.isEmpty() || e.owner == owner) {
                out.push_back(std::move(e));
            }
        }
        return out;
    };
    for (;;) {
        std::vector<TillJournal::Entry> next;
        try {
            next = mine();
            if (next.empty()) {
                break;
            }
            // Whatever happens from here on, nobody may take it for never sent.
            m_journal->setState(next.front().id, TillJournal::State::AnswerUnknown);
        } catch (const std::exception& e) {
            emit journalFailed(QString::fromUtf8(e.what()));
            break;
        }
        // Read before the state was changed, so entry.state is still the one from before this
        // attempt.
        const TillJournal::Entry entry = std::move(next.front());
        // An earlier attempt may have been booked whatever becomes of this one.
        const bool firstTry = entry.state == TillJournal::State::ToSend;
        emit sending(entry.id);
        Outcome outcome;
        try {
            const RawAnswer answer =
                co_await api.sendBooking(entry.kind == TillJournal::Kind::Sale ? ApiService::Booking::Sale
                                                                               : ApiService::Booking::Return,
                                         entry.body, entry.key);
            outcome = {Result::Booked, answer.body, {}};
        } catch (const StatusFailure& f) {
            outcome = outcomeOf(f);
            // On a repeat the earlier attempt may have been booked, so the entry then stays
            // AnswerUnknown instead of going back to ToSend.
            outcome.notSent = firstTry && outcome.result == Result::SignInNeeded;
        } catch (const TransportFailure& f) {
            outcome = {Result::NoAnswer, {}, f.text(), firstTry && !f.mayHaveArrived()};
        } catch (const std::exception& e) {
            outcome = {Result::NoAnswer, {}, failureText(e)};
        }
        if (!guard) {
            co_return;
        }
        try {
            // An attempt that may have arrived needs no write: the journal has said AnswerUnknown
            // since before the send.
            if (outcome.result == Result::Booked) {
                m_journal->setState(entry.id, TillJournal::State::Booked, outcome.answer);
            } else if (outcome.result == Result::Refused) {
                m_journal->setState(entry.id, TillJournal::State::Refused, {}, outcome.text);
            } else if (outcome.notSent) {
                m_journal->setState(entry.id, TillJournal::State::ToSend);
            }
        } catch (const std::exception& e) {
            // Not written down, it would go again at once: the next run tries.
            emit journalFailed(QString::fromUtf8(e.what()));
            emit settled(entry.id, outcome);
            break;
        }
        emit settled(entry.id, outcome);
        // A refusal concerns one entry and the loop goes on; these two results would probably meet
        // the next entry as well.
        if (outcome.result == Result::NoAnswer || outcome.result == Result::SignInNeeded) {
            stopped = outcome;
            stoppedAt = entry.id;
            break;
        }
    }
    if (stopped) {
        // Those behind it wait their turn; whoever waits for one hears why it did not go.
        try {
            for (const TillJournal::Entry& e : mine()) {
                if (e.id != stoppedAt) {
                    emit settled(
                        e.id,
                        Outcome{Result::NotSent, {}, stopped->text, e.state == TillJournal::State::ToSend});
                }
            }
        } catch (const std::exception& e) {
            emit journalFailed(QString::fromUtf8(e.what()));
        }
    }
    m_running = false;
    recount();
    // SignInNeeded sets no timer: the next run then comes from kick() or from another call being
    // answered.
    if (m_again && !stopped) {
        QTimer::singleShot(0, this, &TillSender::kick);
    } else if (stopped && stopped->result == Result::NoAnswer) {
        scheduleRetry();
    } else if (!stopped) {
        m_delay = 0;
    }
}

} // namespace orvel
