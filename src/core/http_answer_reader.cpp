/*
 * Parses an HTTP/1.x answer as its bytes arrive and hands the body on in pieces through m_body,
 * without collecting it. feed() adds to m_in and runs step() until more bytes are needed or the
 * answer ends; m_pos marks how far m_in is used. m_stage says what comes next, and endOfHead()
 * picks the body's framing. m_state is the outcome for the caller and, once it has left Reading,
 * stays. The caller must report the end of the connection through closed(), since some bodies end
 * only there.
 */
#include "core/http_answer_reader.h"

#include <algorithm>
#include <optional>

namespace orvel {

namespace {

// The status line and the fields; more is not an answer from a back office.
constexpr qsizetype kMaxHead = 64 * 1024;

// Plain decimal digits only: "0x55", "+5" and " 5" are not lengths.
std::optional<qint64> decimalNumber(const QByteArray& text) {
    // Fifteen digits stay far below the limit of qint64, so the sum cannot overflow.
    if (text.isEmpty() || text.size() > 15) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// Reads hexadecimal: "1A;x=y" gives 1 * 16 + 10 = 26. Twelve digits at most keep the value under
// 2^48.
std::optional<qint64> chunkLength(QByteArray text) {
    if (const qsizetype semi = text.indexOf(';'); semi >= 0) {
        text.truncate(semi); // chunk extensions carry nothing for us
    }
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 12) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const char c : text) {
        const int d = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
        if (d < 0) {
            return std::nullopt;
        }
        n = n * 16 + d;
    }
    return n;
}

} // namespace

// Names were lowered on reading, so the argument must be lower case. The first of repeated fields
// wins, and a missing field looks the same as an empty one.
QByteArray HttpAnswerReader::field(const QByteArray& lowerCaseName) const {
    for (const auto& [name, value] : m_fields) {
        if (name == lowerCaseName) {
            return value;
        }
    }
    return {};
}

HttpAnswerReader::State HttpAnswerReader::feed(const QByteArray& bytes) {
    // After the end or a failure, further bytes are ignored.
    if (m_state != State::Reading || bytes.isEmpty()) {
        return m_state;
    }
    m_begun = true;
    m_in += bytes;
    while (m_state == State::Reading && m_stage != Stage::Done) {
        if (step() != Step::Next) {
            break;
        }
    }
    if (m_state == State::Reading && m_stage == Stage::Done) {
        m_state = State::Done;
    }
    // Used bytes are dropped once per call and not after each step, which saves moving the buffer
    // for each line. m_pos counts from its start and so has to go back to 0 with it.
    m_in.remove(0, m_pos);
    m_pos = 0;
    return m_state;
}

// In other stages the state stays Reading, which tells the caller that the answer was cut short.
HttpAnswerReader::State HttpAnswerReader::closed() {
    if (m_state == State::Reading && m_stage == Stage::UntilClose) {
        m_state = State::Done;
    }
    return m_state;
}

HttpAnswerReader::Step HttpAnswerReader::fail(State why) {
    m_state = why;
    return Step::Failed;
}

// On NeedMore m_pos has not moved, so the line is searched again from its start when more bytes
// come. The size limit stops a line without an end from filling memory.
HttpAnswerReader::Step HttpAnswerReader::line(QByteArray& out) {
    const qsizetype end = m_in.indexOf('\n', m_pos);
    if (end < 0) {
        return m_in.size() - m_pos > kMaxHead ? fail(State::Malformed) : Step::NeedMore;
    }
    qsizetype stop = end;
    // A bare line feed ends a line too. The test against m_pos keeps an empty line from looking at
    // the byte before it.
    if (stop > m_pos && m_in.at(stop - 1) == '\r') {
        --stop;
    }
    out = m_in.mid(m_pos, stop - m_pos);
    m_pos = end + 1;
    return Step::Next;
}

HttpAnswerReader::Step HttpAnswerReader::step() {
    QByteArray text;
    switch (m_stage) {
    case Stage::Head:
    case Stage::Fields: {
        const qsizetype before = m_pos;
        if (const Step s = line(text); s != Step::Next) {
            return s;
        }
        // Counts line ends too, and over the status line and all fields together.
        m_headBytes += m_pos - before;
        if (m_headBytes > kMaxHead) {
            return fail(State::Malformed);
        }
        if (m_stage == Stage::Head) {
            // "HTTP/1.1 200 OK"; the reason may be empty or missing.
            if (text.size() < 12 || !text.startsWith("HTTP/1.") || text.at(8) != ' ') {
                return fail(State::Malformed);
            }
            const auto code = decimalNumber(text.mid(9, 3));
            // The code sits at positions 9 to 11; the character after it must be a space, so
            // "2000" is refused.
            if (!code || *code < 100 || *code > 599 || (text.size() > 12 && text.at(12) != ' ')) {
                return fail(State::Malformed);
            }
            m_status = int(*code);
            m_fields.clear();
            m_stage = Stage::Fields;
        } else if (text.isEmpty()) {
            return endOfHead();
        } else {
            const qsizetype colon = text.indexOf(':');
            // Refuses a line without a colon and one with nothing before it. Later colons belong
            // to the value.
            if (colon <= 0) {
                return fail(State::Malformed);
            }
            m_fields.append({text.left(colon).trimmed().toLower(), text.mid(colon + 1).trimmed()});
        }
        return Step::Next;
    }
    case Stage::Length:
    case Stage::ChunkData: {
        // With 10 bytes due and 4 in the buffer, 4 are passed on and 6 stay due. An empty buffer
        // does not call m_body.
        const qint64 n = std::min<qint64>(m_left, m_in.size() - m_pos);
        if (n > 0 && !m_body(m_in.constData() + m_pos, n)) {
            return fail(State::Stopped);
        }
        m_pos += n;
        m_left -= n;
        if (m_left > 0) {
            return Step::NeedMore;
        }
        m_stage = m_stage == Stage::Length ? Stage::Done : Stage::ChunkEnd;
        return Step::Next;
    }
    case Stage::ChunkSize: {
        if (const Step s = line(text); s != Step::Next) {
            return s;
        }
        const auto size = chunkLength(text);
        if (!size) {
            return fail(State::Malformed);
        }
        m_left = *size;
        // A chunk of size 0 is the last; only trailer lines follow it.
        m_stage = m_left == 0 ? Stage::Trailer : Stage::ChunkData;
        return Step::Next;
    }
    case Stage::ChunkEnd:
    case Stage::Trailer:
        if (const Step s = line(text); s != Step::Next) {
            return s;
        }
        if (m_stage == Stage::ChunkEnd) {
            // The line end after a chunk's data is not part of its size; anything else there means
            // the sizes do not fit the data.
            if (!text.isEmpty()) {
                return fail(State::Malformed);
            }
            m_stage = Stage::ChunkSize;
        } else if (text.isEmpty()) {
            m_stage = Stage::Done;
        }
        return Step::Next;
    case Stage::UntilClose:
        if (m_in.size() > m_pos && !m_body(m_in.constData() + m_pos, m_in.size() - m_pos)) {
            return fail(State::Stopped);
        }
        m_pos = m_in.size();
        // There is no length to reach, so this stage asks for more until closed() ends it.
        return Step::NeedMore;
    case Stage::Done:
        break;
    }
    return Step::NeedMore;
}

// The fields are read: picks how the body is framed.
HttpAnswerReader::Step HttpAnswerReader::endOfHead() {
    if (m_status < 200) {
        // "100 Continue" and the like come before the answer.
        m_stage = Stage::Head;
        m_headBytes = 0;
        return Step::Next;
    }
    // These two statuses have no body, whatever length the fields give.
    if (m_status == 204 || m_status == 304) {
        m_stage = Stage::Done;
        return Step::Next;
    }
    QList<QByteArray> lengths;
    bool chunked = false;
    bool encoded = false;
    for (const auto& [name, value] : m_fields) {
        if (name == "transfer-encoding") {
            encoded = true;
            // Only the last coding decides: "gzip, chunked" is framed in chunks.
            chunked = value.toLower().split(',').constLast().trimmed() == "chunked";
        } else if (name == "content-length") {
            lengths.append(value);
        }
    }
    // Transfer-Encoding goes before Content-Length, which is then not even checked.
    if (encoded) {
        m_stage = chunked ? Stage::ChunkSize : Stage::UntilClose;
        return Step::Next;
    }
    if (lengths.isEmpty()) {
        m_stage = Stage::UntilClose;
        return Step::Next;
    }
    const auto length = decimalNumber(lengths.first());
    // Equal repeated lengths are accepted; differing ones leave the end of the body unclear.
    const bool oneLength = std::all_of(lengths.cbegin(), lengths.cend(),
                                       [&](const QByteArray& l) { return l == lengths.first(); });
    if (!length || !oneLength) {
        return fail(State::Malformed);
    }
    m_left = *length;
    // A length of 0 ends the answer at once, without waiting for another byte.
    m_stage = m_left == 0 ? Stage::Done : Stage::Length;
    return Step::Next;
}

} // namespace orvel
