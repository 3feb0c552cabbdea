#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <utility>

namespace orvel {

// Reads an HTTP/1.1 answer as its bytes arrive, however they are split: the status line,
// the fields, and the body framed by its length, in chunks, or by the connection's close.
// What is not an answer, or framed two ways at once, is refused, never guessed at.
class HttpAnswerReader {
public:
    enum class State { Reading, Done, Malformed, Stopped };
    // Takes the body's bytes in order once the fields are read; false stops the reading.
    using Sink = std::function<bool(const char* data, qsizetype size)>;

    explicit HttpAnswerReader(Sink body) : m_body(std::move(body)) {}
    State feed(const QByteArray& bytes);
    // The connection has ended: the end of a body framed by the close.
    State closed();
    State state() const { return m_state; }
    // Whether any byte has come.
    bool begun() const { return m_begun; }

    int status() const { return m_status; }
    QByteArray field(const QByteArray& lowerCaseName) const;

private:
    enum class Stage { Head, Fields, Length, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose, Done };
    enum class Step { Next, NeedMore, Failed };

    Step step();
    Step line(QByteArray& out);
    Step endOfHead();
    Step fail(State why);

    Sink m_body;
    State m_state = State::Reading;
    Stage m_stage = Stage::Head;
    bool m_begun = false;
    QByteArray m_in;
    qsizetype m_pos = 0;
    qsizetype m_headBytes = 0;
    qint64 m_left = 0; // of the body or of the current chunk
    int m_status = 0;
    QList<std::pair<QByteArray, QByteArray>> m_fields;
};

} // namespace orvel
