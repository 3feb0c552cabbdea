/*
 * Reads the server's sales list as a stream, so the whole answer never has to exist as one JSON
 * tree. PieceBuffer pulls body pieces on demand and presents them as UTF-8, the JSON reader turns
 * them into events, and SalesSax rebuilds one element of "sales" at a time. saleRowOf flattens
 * each finished element into display text, and rows are delivered in batches while parsing goes
 * on. Errors are thrown from parseSalesList, possibly after some batches have been delivered; the
 * last partial batch goes out once the whole answer has passed its checks.
 */
#include "core/sales_list.h"

#include "core/answer.h"
#include "core/failure.h"
#include "core/number_text.h"

#include <istream>
#include <streambuf>
#include <vector>

namespace orvel {

// Accepts any JSON value: member() reads null from what is no object, so a stray scalar in the
// list still makes a row, with null as its id and number.
SaleRow saleRowOf(const Json& r) {
    SaleRow row;
    std::array<QString, SaleRow::FieldCount> t;
    t[SaleRow::Id] = valueText(member(r, "id"));
    t[SaleRow::Number] = valueText(member(r, "sale_number"));
    t[SaleRow::Date] = dateText(member(r, "date"));
    t[SaleRow::Client] = shownText(member(r, "client_name"));
    const Json& phone = member(r, "client_phone");
    t[SaleRow::Phone] = phone.is_null() ? QString() : valueText(phone);
    t[SaleRow::Badge] = badgeText(r);
    t[SaleRow::Total] = valueText(member(r, "total_amount")) + QStringLiteral(" с");
    t[SaleRow::Paid] = valueText(member(r, "paid_amount")) + QStringLiteral(" с");
    const Json& remaining = member(r, "remaining_amount");
    // Without a positive number the text stays empty, so a settled sale has no remainder to show.
    if (remaining.is_number() && remaining.get<double>() > 0) {
        t[SaleRow::Remainder] = QStringLiteral("Остаток: ") + valueText(remaining) + QStringLiteral(" с");
    }
    const Json& owner = member(r, "owner_name");
    t[SaleRow::Owner] = owner.is_null() ? QStringLiteral("?") : valueText(owner);
    const QString& name = t[SaleRow::Owner];
    // A letter outside the basic plane is two UTF-16 units: the initial keeps both.
    t[SaleRow::Initial] =
        name.isEmpty() ? QStringLiteral("?") : name.left(name.front().isHighSurrogate() ? 2 : 1).toUpper();
    // The texts are packed end to end and each end offset is kept in bytes. First texts of 1 and 2
    // bytes give ends 1 and 3; an empty field repeats the end before it. Offsets count UTF-8
    // bytes, so a Cyrillic letter takes two.
    for (int f = 0; f < SaleRow::FieldCount; ++f) {
        row.utf8 += t[f].toUtf8();
        row.ends[f] = quint32(row.utf8.size());
    }
    row.utf8.squeeze();
    row.colour = statusColour(member(r, "status"));
    const Json& fully = member(r, "is_fully_paid");
    // Anything but a real true, including text or 1, counts as not fully paid.
    row.fullyPaid = fully.is_boolean() && fully.get<bool>();
    return row;
}

namespace {

// Builds one record at a time (the elements of "sales") and hands it on; everything
// else of the answer is only walked through.
class SalesSax {
public:
    // Keeps a reference to the callback, which must outlive the parse.
    SalesSax(const std::function<void(QList<SaleRow>&&)>& deliver, int firstBatch, int batch)
        : m_deliver(deliver), m_limit(firstBatch), m_batch(batch) {}

    bool null() { return value(Json()); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return value(Json(v)); }
    bool string(std::string& v) { return value(Json(std::move(v))); }
    // JSON text has no binary values; the reader's interface requires the handler.
    bool binary(Json::binary_t&) { return value(Json()); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // A key arrives before its value, at the depth of the object it belongs to. Keys outside the
    // records, other than those at the top, are dropped.
    bool key(std::string& k) {
        if (m_depth == 1) {
            m_topKey = k;
        } else if (!m_stack.empty()) {
            m_key = k;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }

    // Hands over the rows left below the batch limit. Called after the answer's checks, so a
    // failed load does not deliver them.
    void finish() {
        if (!m_rows.isEmpty()) {
            m_deliver(std::move(m_rows));
            m_rows.clear();
        }
    }
    const QString& error() const { return m_error; }
    bool topWasObject() const { return m_topObject; }
    int salesKind() const { return m_salesKind; }

private:
    // A scalar, or the start of a container, at the current place.
    bool place(Json v, bool container) {
        // m_depth counts the containers already open around the value: 0 is the answer itself, 1
        // its members, 2 the elements of a list such as "sales".
        if (m_depth == 0) {
            m_topObject = v.is_object();
            return true;
        }
        if (m_depth == 1) {
            if (m_topKey == "sales") {
                // 0: absent or null, 1: a list, 2: something else.
                m_salesKind = v.is_null() ? 0 : (v.is_array() ? 1 : 2);
                m_inSales = v.is_array();
            }
            return true;
        }
        if (m_depth == 2 && m_inSales) {
            if (container) {
                m_stack.push_back(std::move(v));
            } else {
                emitRow(v);
            }
            return true;
        }
        // No record is being built, so the value belongs to another part of the answer and is
        // dropped.
        if (m_stack.empty()) {
            return true;
        }
        Json& parent = m_stack.back();
        if (container) {
            // Before the push: it may move the parent.
            m_pendingKeys.push_back(parent.is_object() ? m_key : std::string());
            m_stack.push_back(std::move(v));
        } else if (parent.is_object()) {
            // A repeated key overwrites the earlier value, so the last one counts.
            parent[m_key] = std::move(v);
        } else {
            parent.push_back(std::move(v));
        }
        return true;
    }
    bool value(Json v) { return place(std::move(v), false); }
    bool open(Json v) {
        // Checked before anything is built, which bounds the depth of the records that are later
        // copied and destroyed recursively. Returning false makes the reader stop.
        if (m_depth >= kAnswerDeepest) {
            m_error = QStringLiteral("nested deeper than %1 levels").arg(kAnswerDeepest);
            return false;
        }
        const bool ok = place(std::move(v), true);
        ++m_depth;
        return ok;
    }
    bool close() {
        --m_depth;
        // The "sales" list itself has closed; later lists at the same depth must not be taken for
        // records.
        if (m_depth == 1 && m_inSales && m_topKey == "sales") {
            m_inSales = false;
        }
        if (m_stack.empty() || m_depth < 2 || (m_depth == 2 && !m_inSales)) {
            return true;
        }
        // The finished container is taken off the stack before it goes into its parent. With the
        // stack then empty it was a whole record, and becomes a row.
        Json done = std::move(m_stack.back());
        m_stack.pop_back();
        if (m_stack.empty()) {
            emitRow(done);
            return true;
        }
        Json& parent = m_stack.back();
        // In {"a":{"b":1}} the inner key b has overwritten m_key by now, so a comes back from
        // here. Containers inside arrays push an empty key, which keeps this stack in step with
        // m_stack.
        const std::string k = std::move(m_pendingKeys.back());
        m_pendingKeys.pop_back();
        if (parent.is_object()) {
            parent[k] = std::move(done);
        } else {
            parent.push_back(std::move(done));
        }
        return true;
    }
    void emitRow(const Json& record) {
        m_rows.append(saleRowOf(record));
        if (m_rows.size() >= m_limit) {
            m_deliver(std::move(m_rows));
            // A moved-from list has no promised content, so it is emptied explicitly.
            m_rows.clear();
            // The first limit applies once: with 20 and then 100, 250 rows arrive as 20, 100, 100
            // and, from finish(), 30.
            m_limit = m_batch;
        }
    }

    const std::function<void(QList<SaleRow>&&)>& m_deliver;
    int m_limit;
    int m_batch;
    int m_depth = 0;
    bool m_topObject = false;
    bool m_inSales = false;
    int m_salesKind = 0;
    std::string m_topKey;
    std::string m_key;
    // The open containers of the current record, outermost first; empty between records.
    std::vector<Json> m_stack;
    // One key for each open container except the record itself, so one fewer than m_stack holds.
    std::vector<std::string> m_pendingKeys;
    QList<SaleRow> m_rows;
    QString m_error;
};

// The pieces of a body as one stream of UTF-8 bytes for the JSON reader. Latin-1 and
// ASCII map byte by byte, so each piece converts on its own.
class PieceBuffer final : public std::streambuf {
public:
    PieceBuffer(const BodyPieces& next, BodyCharset charset) : m_next(next), m_charset(charset) {}

protected:
    int_type underflow() override {
        QByteArray piece;
        // Empty pieces are skipped, since the buffer must hold at least one byte when this
        // returns; only a false from the source ends the stream.
        do {
            if (!m_next(piece)) {
                return traits_type::eof();
            }
        } while (piece.isEmpty());
        m_piece = utf8Of(std::move(piece));
        // Read only, so the bytes are never copied out of a shared body.
        char* bytes = const_cast<char*>(m_piece.constData());
        // These pointers lead into m_piece, which therefore has to stay untouched until the next
        // call replaces it.
        setg(bytes, bytes, bytes + m_piece.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    QByteArray utf8Of(QByteArray&& piece) const {
        // UTF-8 passes through unchecked here; the JSON reader itself reports malformed bytes
        // inside strings.
        if (m_charset == BodyCharset::Utf8) {
            return std::move(piece);
        }
        const auto text = decodeBody(piece, m_charset);
        if (!text) {
            throw FormatFailure(
                QStringLiteral("FormatException: the server's answer is not valid text in its encoding"));
        }
        return text->toUtf8();
    }

    const BodyPieces& m_next;
    BodyCharset m_charset;
    QByteArray m_piece;
};

} // namespace

void parseSalesList(const BodyPieces& next, BodyCharset charset,
                    const std::function<void(QList<SaleRow>&&)>& deliver, int firstBatch, int batch) {
    // Rows reach the screen batch by batch; a failure later in the answer fails the
    // load all the same, and the screen then drops what it showed.
    SalesSax sax(deliver, firstBatch, batch);
    PieceBuffer buffer(next, charset);
    std::istream in(&buffer);
    // Besides bad syntax, this fails on nesting that is too deep and on text left after the
    // answer's end.
    const bool ok = Json::sax_parse(in, &sax);
    if (!ok) {
        throw FormatFailure(QStringLiteral("FormatException: the server's answer is not valid JSON (") +
                            sax.error() + QLatin1Char(')'));
    }
    if (!sax.topWasObject()) {
        throw TypeFailure(QStringLiteral("TypeError: the server's answer is not an object"));
    }
    // An absent or null "sales" is an empty list, so it passes and nothing is delivered.
    if (sax.salesKind() == 2) {
        throw TypeFailure(QStringLiteral("TypeError: \"sales\" is not a list"));
    }
    sax.finish();
}

void parseSalesList(const QByteArray& body, BodyCharset charset,
                    const std::function<void(QList<SaleRow>&&)>& deliver, int firstBatch, int batch) {
    bool given = false;
    parseSalesList(
        [&](QByteArray& piece) {
            // The body is offered as a single piece; the second request reports the end, without
            // which the same bytes would be read again.
            if (given) {
                return false;
            }
            given = true;
            piece = body;
            return true;
        },
        charset, deliver, firstBatch, batch);
}

} // namespace orvel
