/*
 * Feeds JSON bodies to parseSalesList, whole or cut into pieces, and compares the rows, batch
 * sizes and error text that come out. The two parse helpers turn an exception into text, so a test
 * can check the rows delivered before a failure together with its reason. Row contents are
 * compared as display texts in field order, so reordering the fields breaks the expected lists.
 * One test puts a ChunkFeed between two threads and looks at the results only after the reader is
 * joined.
 */
#include "core/chunk_feed.h"
#include "core/sales_list.h"

#include <QTest>

#include <thread>

using namespace orvel;

namespace {

// Result of one parse. Rows collect over the callbacks and stay in place when an exception ends
// the read; an empty error means none was caught.
struct Parsed {
    QList<SaleRow> rows;
    // Size of each batch in the order it came; parsePieces leaves this empty.
    QList<int> batches;
    QString error;
};

// The default sizes ask for a first batch of 2 rows and later ones of 3, so a short body is enough
// to show both.
Parsed parse(const QByteArray& body, BodyCharset charset = BodyCharset::Utf8, int first = 2, int batch = 3) {
    Parsed p;
    try {
        parseSalesList(
            body, charset,
            [&](QList<SaleRow>&& rows) {
                p.batches.append(int(rows.size()));
                p.rows.append(rows);
            },
            first, batch);
    } catch (const std::exception& e) {
        p.error = QString::fromUtf8(e.what());
    }
    return p;
}

// The same, the body given in pieces cut at the offsets named.
Parsed parsePieces(const QByteArray& body, const QList<int>& cuts, BodyCharset charset = BodyCharset::Utf8) {
    // Cuts have to ascend, as each piece runs from the cut before it: a smaller one would give
    // mid() a negative length, which it takes as "to the end". With n cuts there are n + 1 pieces,
    // and a cut at 0 or at the body's size makes an empty one.
    QList<QByteArray> pieces;
    int from = 0;
    for (int cut : cuts) {
        pieces << body.mid(from, cut - from);
        from = cut;
    }
    pieces << body.mid(from);
    Parsed p;
    try {
        parseSalesList(
            [&](QByteArray& piece) {
                // False is the end of the body. An empty piece handed over with true is not, which
                // the cut at 0 relies on.
                if (pieces.isEmpty()) {
                    return false;
                }
                piece = pieces.takeFirst();
                return true;
            },
            charset, [&](QList<SaleRow>&& rows) { p.rows.append(rows); }, 1, 1);
    } catch (const std::exception& e) {
        p.error = QString::fromUtf8(e.what());
    }
    return p;
}

// Walks the enum from 0 up to FieldCount, so a new field lengthens the list and the expected texts
// in the tables below have to grow with it.
QStringList texts(const SaleRow& r) {
    QStringList out;
    for (int f = 0; f < SaleRow::FieldCount; ++f) {
        out << r.text(SaleRow::Field(f));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests; one ending in _data fills the table from which the slot
// of the same name fetches its values, once per row.
class TestSalesList : public QObject {
    Q_OBJECT
private slots:
    // Id, Number, Date, Client, Phone, Badge, Total, Paid, Remainder, Owner, Initial
    void rowTexts_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("colour");
        QTest::addColumn<bool>("fullyPaid");
        // The badge comes from payment_status (PARTIAL) while the colour comes from status (DEBT,
        // AccentRed). Amounts may be strings or numbers: "500.00" keeps its zeros, 249.5 is
        // written as it is. The initial is upper-cased.
        QTest::newRow("full") << QByteArray(R"({"id":42,"sale_number":"S-000042","date":"15.12.2026 10:15",
            "client_name":"Айбек","client_phone":"+996","status":"DEBT","payment_status":"partial",
            "total_amount":"500.00","paid_amount":249.5,"is_fully_paid":false,"remaining_amount":250.5,
            "owner_name":"анна"})")
                              << QStringList{"42",       "S-000042", "15.12.2026 10:15",
                                             "Айбек",    "+996",     "PARTIAL",
                                             "500.00 с", "249.5 с",  "Остаток: 250.5 с",
                                             "анна",     "А"}
                              << int(StatusColour::AccentRed) << false;
        // A null and an absent field read alike. Most fallbacks are the text "null", upper-cased
        // in the badge, but the client becomes a dash, the phone stays empty and the owner becomes
        // a question mark.
        QTest::newRow("nulls and absences")
            << QByteArray(
                   R"({"id":"7","client_phone":null,"status":null,"is_fully_paid":null,"owner_name":null})")
            << QStringList{"7", "null", "null", "—", "", "NULL", "null с", "null с", "", "?", "?"}
            << int(StatusColour::Grey) << false;
        // An empty owner name stays empty, unlike a null one, yet its initial still falls back to
        // the question mark.
        QTest::newRow("empty owner, paid, no remainder")
            << QByteArray(
                   R"({"id":1.5,"status":"PAID","is_fully_paid":true,"remaining_amount":0,"owner_name":""})")
            << QStringList{"1.5", "null", "null", "—", "", "NULL", "null с", "null с", "", "", "?"}
            << int(StatusColour::Green) << true;
        // Wrong types must not fail the row: they are shown as their JSON text, and the initial is
        // then simply the first character, "{". The string "true" does not count as paid, and a
        // remaining amount given as a string yields no remainder text.
        QTest::newRow("odd types") << QByteArray(R"({"id":[1],"status":5,"is_fully_paid":"true",
            "remaining_amount":"300","owner_name":{"a":1},"client_phone":7})")
                                   << QStringList{"[1]",    "null",   "null", "—",         "7", "NULL",
                                                  "null с", "null с", "",     "{\"a\":1}", "{"}
                                   << int(StatusColour::Grey) << false;
        QTest::newRow("cancelled says so, not its payment status")
            << QByteArray(R"({"status":"CANCELED","payment_status":"paid"})")
            << QStringList{"null", "null", "null", "—", "", "CANCELED", "null с", "null с", "", "?", "?"}
            << int(StatusColour::Red) << false;
        // Status names match by exact case, so "debt" misses the AccentRed that "DEBT" gets.
        QTest::newRow("lower-case status is grey")
            << QByteArray(R"({"status":"debt"})")
            << QStringList{"null", "null", "null", "—", "", "NULL", "null с", "null с", "", "?", "?"}
            << int(StatusColour::Grey) << false;
    }
    void rowTexts() {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, expected);
        QFETCH(int, colour);
        QFETCH(bool, fullyPaid);
        // One record is fewer than the first batch of 2, so this also needs an unfilled batch to
        // be handed over when the list ends.
        const Parsed p = parse(R"({"sales":[)" + record + "]}");
        QCOMPARE(p.error, QString());
        QCOMPARE(p.rows.size(), 1);
        QCOMPARE(texts(p.rows[0]), expected);
        QCOMPARE(int(p.rows[0].colour), colour);
        QCOMPARE(p.rows[0].fullyPaid, fullyPaid);
    }

    void batches_andWhatIsAroundTheList() {
        // Only the top-level "sales" may give rows: neither the 9 inside "meta" nor id 6 in
        // "after" counts, and the nested brackets in record 2 must not end it early. Five rows
        // arrive as 2 and then 3.
        const Parsed p =
            parse(R"({"count":5,"meta":{"sales":[9]},"sales":[{"id":1},{"id":2,"x":{"y":[1,{"z":2}]}},
            {"id":3},{"id":4},{"id":5}],"after":[{"id":6}]})");
        QCOMPARE(p.error, QString());
        QCOMPARE(p.batches, (QList<int>{2, 3}));
        QStringList ids;
        for (const SaleRow& r : p.rows) {
            ids << r.text(SaleRow::Id);
        }
        QCOMPARE(ids, (QStringList{"1", "2", "3", "4", "5"}));
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("errorStart"); // empty: no failure
        QTest::newRow("sales absent") << QByteArray(R"({"x":1})") << 0 << QString();
        QTest::newRow("sales null") << QByteArray(R"({"sales":null})") << 0 << QString();
        QTest::newRow("sales an object") << QByteArray(R"({"sales":{}})") << 0 << QStringLiteral("TypeError");
        QTest::newRow("a list") << QByteArray(R"([{"sales":[]}])") << 0 << QStringLiteral("TypeError");
        // Ids 1 and 2 fill the first batch before the text breaks off, so both are delivered
        // although the read then fails.
        QTest::newRow("truncated") << QByteArray(R"({"sales":[{"id":1},{"id":2},{"id")") << 2
                                   << QStringLiteral("FormatException");
        // 1e400 is beyond the range of a double and is refused rather than read as infinity.
        QTest::newRow("1e400") << QByteArray(R"({"sales":[{"id":1e400}]})") << 0
                               << QStringLiteral("FormatException");
        QTest::newRow("invalid utf-8")
            << QByteArray("{\"sales\":[{\"id\":\"\xff\"}]}") << 0 << QStringLiteral("FormatException");
        // An element that is no object still makes a row and raises no error.
        QTest::newRow("element not an object") << QByteArray(R"({"sales":[3]})") << 1 << QString();
        // The brackets balance, so it is the depth that is refused. Record 1 is complete by then
        // but still waiting for a second row to fill its batch, hence 0 rows.
        QTest::newRow("a field nested 100 000 deep")
            << "{\"sales\":[{\"id\":1},{\"id\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]}"
            << 0 << QStringLiteral("FormatException");
    }
    void failures() {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        QFETCH(QString, errorStart);
        const Parsed p = parse(body);
        // Any string starts with the empty one, so the rows that expect no failure need the
        // separate isEmpty() check.
        QVERIFY2(errorStart.isEmpty() ? p.error.isEmpty() : p.error.startsWith(errorStart),
                 qPrintable(p.error));
        QCOMPARE(p.rows.size(), rows);
    }

    // Pieces end anywhere, inside a name's two-byte letters and inside a number too.
    void pieces_readAsTheWholeBody() {
        const QByteArray body = R"({"sales":[{"id":1,"client_name":"Айбек","total_amount":"12.50"},)"
                                R"({"id":2,"owner_name":"Ёлка","paid_amount":1e2}]})";
        const Parsed whole = parse(body);
        QCOMPARE(whole.rows.size(), 2);
        // Both ends are included: cut 0 gives an empty first piece, and a cut at the size an empty
        // last one.
        for (int cut = 0; cut <= body.size(); ++cut) {
            const Parsed p = parsePieces(body, {cut});
            QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
            QCOMPARE(p.rows.size(), 2);
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(texts(p.rows[i]), texts(whole.rows[i]));
            }
        }
        // Cuts at 1 to size - 1 leave pieces of a single byte, so each multi-byte letter and each
        // number is split everywhere at once.
        QList<int> everyByte;
        for (int i = 1; i < body.size(); ++i) {
            everyByte << i;
        }
        // value() gives a default row when the parse failed, so the comparison fails instead of
        // reading out of range.
        QCOMPARE(texts(parsePieces(body, everyByte).rows.value(1)), texts(whole.rows[1]));
        const QByteArray latin1 = "{\"sales\":[{\"client_name\":\"caf\xe9s\"}]}";
        // Byte 25 is the opening quote of the name, which these cuts put in a piece of its own.
        QCOMPARE(parsePieces(latin1, {25, 26}, BodyCharset::Latin1).rows.value(0).text(SaleRow::Client),
                 QStringLiteral("caf\u00e9s"));
        QVERIFY(parsePieces("{\"sales\":[{\"id\":\"\xe9\"}]}", {5}, BodyCharset::Ascii)
                    .error.startsWith(QStringLiteral("FormatException")));
    }

    // The body arrives from another thread: rows come as their bytes do, a break in the
    // transfer fails the read with its reason after the rows before it, and a reader
    // that gave up is not kept waiting.
    void feed_fromAnotherThread() {
        // The reader thread writes rows and error without a lock; reading them here is valid only
        // after join().
        ChunkFeed feed;
        QList<SaleRow> rows;
        QString error;
        std::thread reader([&] {
            try {
                parseSalesList([&](QByteArray& piece) { return feed.next(piece); }, BodyCharset::Utf8,
                               [&](QList<SaleRow>&& batch) { rows.append(batch); }, 1, 1);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        });
        // The first piece stops between a name and its colon. The second completes record 2 and
        // leaves record 3 without its closing brace, which is why two rows are expected.
        feed.push(R"({"sales":[{"id":1},{"id")");
        feed.push(R"(:2},{"id":3)");
        // The reader may not have run yet at this point, so pieces queued before the failure still
        // have to be given out ahead of it.
        feed.fail(QStringLiteral("Connection closed"));
        feed.push(R"(},{"id":4}]})"); // after the failure: dropped
        reader.join();
        QCOMPARE(error, QStringLiteral("Connection closed"));
        QCOMPARE(rows.size(), 2);

        // Nothing ends this feed, so once its one piece is taken only cancel() can make next()
        // return false. If it did not, join() would hang the test.
        ChunkFeed left;
        left.push(R"({"sales":[)");
        std::thread waiting([&] {
            QByteArray piece;
            while (left.next(piece)) {
            }
        });
        left.cancel();
        waiting.join();
        QVERIFY(left.cancelled());
    }

    void latin1Answer_isReadAsLatin1() {
        // Byte E9 followed by a quote is malformed UTF-8, so this body can be read only if the
        // charset passed in is honoured.
        const Parsed p = parse("{\"sales\":[{\"client_name\":\"caf\xe9\"}]}", BodyCharset::Latin1);
        QCOMPARE(p.rows.value(0).text(SaleRow::Client), QStringLiteral("caf\u00e9"));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSalesList)
#include "tst_sales_list.moc"
