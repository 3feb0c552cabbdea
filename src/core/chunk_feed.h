#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace orvel {

// An answer's body handed, piece by piece and in order, from the thread that receives it
// to the thread that reads it.
class ChunkFeed {
public:
    void push(QByteArray chunk);
    // No more pieces: the reader gets the end of the body.
    void finish();
    // The transfer broke: the reader gets the reason as a TransportFailure. After finish()
    // or a first fail(), nothing changes.
    void fail(const QString& reason);
    // The reader gave up: pieces are dropped, next() ends, and the sender may stop.
    void cancel();
    bool cancelled() const;

    // Waits for the next piece; false at the end of the body (or once cancelled). Throws
    // TransportFailure on a broken transfer.
    bool next(QByteArray& out);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<QByteArray> m_chunks;
    bool m_closed = false;
    bool m_cancelled = false;
    QString m_failure;
};

} // namespace orvel
