/*
 * A queue between a receiving and a reading thread, with m_mutex guarding its state. The sender
 * calls push() and then finish() or fail(); the reader calls next() until it returns false or
 * throws. Wake-ups use notify_one, which suits a single reader.
 */
#include "core/chunk_feed.h"

#include "core/failure.h"

namespace orvel {

void ChunkFeed::push(QByteArray chunk) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed || m_cancelled) {
            return;
        }
        m_chunks.push_back(std::move(chunk));
    }
    m_ready.notify_one();
}

void ChunkFeed::finish() {
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_ready.notify_one();
}

void ChunkFeed::fail(const QString& reason) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_closed = true;
        // next() takes an empty m_failure for a clean end, so an empty reason needs a text in its
        // place.
        m_failure = reason.isEmpty() ? QStringLiteral("the transfer stopped") : reason;
    }
    m_ready.notify_one();
}

void ChunkFeed::cancel() {
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_chunks.clear();
    }
    m_ready.notify_one();
}

bool ChunkFeed::cancelled() const {
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool ChunkFeed::next(QByteArray& out) {
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping, so a notification sent earlier is not lost.
    m_ready.wait(lock, [this] { return !m_chunks.empty() || m_closed || m_cancelled; });
    // What arrived before a failure is still read: the failure is where the body broke.
    if (!m_chunks.empty()) {
        out = std::move(m_chunks.front());
        m_chunks.pop_front();
        return true;
    }
    if (!m_failure.isEmpty()) {
        throw TransportFailure(m_failure);
    }
    return false;
}

} // namespace orvel
