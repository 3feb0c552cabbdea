// The till's journal on disk: what survives a restart, what a damaged file turns into, and
// that one journal has one writer.
#include "services/till_journal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace orvel;
using State = TillJournal::State;
using Kind = TillJournal::Kind;

// The tests work on a real file in one temporary directory that they share, so each must let go of
// its journal before the next begins. That happens when the result of open() goes out of scope.
class TestTillJournal : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Copies of damaged files are looked for under this name with ".damaged-" added, so the
    // patterns below must change along with it.
    QString path() const { return m_dir.filePath(QStringLiteral("till.journal")); }

private slots:
    // Qt Test calls this before each test and each table row. It removes all files, not just the
    // journal, because a damaged copy left by one row would satisfy or break the checks of the
    // next.
    void init() {
        QDir dir(m_dir.path());
        for (const QString& f : dir.entryList(QDir::Files)) {
            dir.remove(f);
        }
    }

    // Everything written is there after the journal is closed and opened again.
    void survivesARestart() {
        const QDateTime t0 = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
        {
            // The inner block closes this journal before the file is opened again; a second open
            // while it lives would be refused.
            auto opened = TillJournal::open(path());
            QVERIFY(opened.journal);
            QCOMPARE(opened.notice, QString());
            TillJournal& j = *opened.journal;
            QVERIFY(!j.cart());
            j.saveCart(R"({"lines":[1]})");
            // The second save replaces the first: there is one cart, not a history of them.
            j.saveCart(R"({"lines":[1,2]})");
            const qint64 a = j.add(Kind::Sale, R"({"items":[]})", QStringLiteral("k-1"), t0);
            const qint64 b = j.add(Kind::Return, "{}", QStringLiteral("k-2"), t0.addSecs(60));
            const qint64 c = j.add(Kind::Sale, "{\"x\":\"ü\"}", QStringLiteral("k-3"), t0.addSecs(120));
            // The three entries end in three different states, so the checks below can tell which
            // of them still wait and which may be pruned.
            j.setState(a, State::Booked, R"({"receipt":{}})");
            j.setState(b, State::Refused, {}, QStringLiteral("Недостаточно товара"));
            j.setState(c, State::AnswerUnknown);
        }
        auto opened = TillJournal::open(path());
        QVERIFY(opened.journal);
        TillJournal& j = *opened.journal;
        // A missing cart becomes an empty array here, which fails the comparison instead of
        // dereferencing an empty optional.
        QCOMPARE(j.cart().value_or(QByteArray()), QByteArray(R"({"lines":[1,2]})"));
        const auto all = j.entries();
        QCOMPARE(all.size(), size_t(3));
        QCOMPARE(all[0].state, State::Booked);
        QCOMPARE(all[0].answer, QByteArray(R"({"receipt":{}})"));
        QCOMPARE(all[0].made, t0);
        QCOMPARE(all[1].kind, Kind::Return);
        QCOMPARE(all[1].refusal, QStringLiteral("Недостаточно товара"));
        QCOMPARE(all[2].body, QByteArray("{\"x\":\"ü\"}"));
        QCOMPARE(all[2].key, QStringLiteral("k-3"));
        // An entry whose answer never became known still counts as waiting; booked and refused
        // ones do not.
        const auto waiting = j.waiting();
        QCOMPARE(waiting.size(), size_t(1));
        QCOMPARE(waiting[0].id, all[2].id);

        // Saving an empty snapshot is how the cart is cleared: it then reads back as absent, not
        // as empty bytes.
        j.saveCart({});
        QVERIFY(!j.cart());
        // Only booked entries older than the retention go.
        QCOMPARE(j.prune(t0.addSecs(30)), 1);
        // The refused and the unanswered entry were made 60 and 120 seconds after t0, long before
        // this limit, yet neither may be removed.
        QCOMPARE(j.prune(t0.addDays(1)), 0);
        QCOMPARE(j.entries().size(), size_t(2));
    }

    // A file that is no readable journal is kept aside and the till starts a new one.
    void damagedFile_keptAside_data() {
        QTest::addColumn<int>("damage");
        QTest::newRow("not a database") << 0;
        QTest::newRow("truncated") << 1;
        QTest::newRow("pages overwritten") << 2;
    }
    void damagedFile_keptAside() {
        QFETCH(int, damage);
        {
            auto opened = TillJournal::open(path());
            // 200 bodies of 300 bytes are 60,000 bytes of content, enough for the file to spread
            // over many blocks of 4096 and for the damage below to hit entries.
            for (int i = 0; i < 200; ++i) {
                opened.journal->add(Kind::Sale, QByteArray(300, 'x'), QString::number(i),
                                    QDateTime::currentDateTimeUtc());
            }
        }
        QFile f(path());
        QVERIFY(f.exists());
        // Read only after the block above has closed the journal, so the copy is of a finished
        // file.
        const QByteArray was = [&] {
            QFile r(path());
            r.open(QIODevice::ReadOnly);
            return r.readAll();
        }();
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (damage == 0) {
            f.write("this is not a journal, only some text that someone saved here");
        } else if (damage == 1) {
            // The first third keeps the SQLite header, so the file still looks like a database
            // although most of it is gone.
            f.write(was.left(was.size() / 3));
        } else {
            QByteArray broken = was;
            // Starting at 4096 leaves the header intact, so the damage lies beyond the first
            // block. The overwritten bytes end at i + 400, within the i + 512 limit, so replace()
            // never lengthens the file.
            for (qsizetype i = 4096; i + 512 < broken.size(); i += 4096) {
                broken.replace(i + 100, 300, QByteArray(300, '\xAB'));
            }
            f.write(broken);
        }
        // Closing flushes QFile's buffer; the journal must find the damaged bytes on disk.
        f.close();

        auto opened = TillJournal::open(path());
        // Journal and notice come together here: the till can go on working, and the text tells
        // where the old file went.
        QVERIFY2(opened.journal, qPrintable(opened.notice));
        QVERIFY2(opened.notice.contains(QStringLiteral("сохранён как")), qPrintable(opened.notice));
        QDir dir(m_dir.path());
        const QStringList aside = dir.entryList({QStringLiteral("till.journal.damaged-*")}, QDir::Files);
        QVERIFY(!aside.isEmpty());
        // The copy must hold the old content, not just occupy the name.
        QVERIFY(QFileInfo(dir.filePath(aside.first())).size() > 0);
        QVERIFY(opened.journal->entries().empty());
        // The replacement has to be usable at once, and a freshly added entry counts as waiting.
        opened.journal->add(Kind::Sale, "{}", QStringLiteral("k"), QDateTime::currentDateTimeUtc());
        QCOMPARE(opened.journal->waiting().size(), size_t(1));
    }

    // A journal a newer build wrote may hold sales still to send: it stays where it is, and
    // this build keeps no journal rather than start a new one beside it.
    void newerJournal_leftInPlace() {
        {
            auto opened = TillJournal::open(path());
            opened.journal->add(Kind::Sale, "{}", QStringLiteral("k"), QDateTime::currentDateTimeUtc());
        }
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        // user_version holds the journal's format number; 7 stands for a format later than this
        // build knows.
        QCOMPARE(sqlite3_exec(db, "PRAGMA user_version=7", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        auto opened = TillJournal::open(path());
        QVERIFY(!opened.journal);
        QVERIFY2(opened.notice.contains(QStringLiteral("не открывается")), qPrintable(opened.notice));
        // No copy set aside means the file was not treated as damaged, although it could not be
        // opened.
        QVERIFY(
            QDir(m_dir.path()).entryList({QStringLiteral("till.journal.damaged-*")}, QDir::Files).isEmpty());
    }

    // Two writers would send the same entries twice: the second open is refused, and the
    // journal is free again once the first is closed.
    // The list's rows: everything still waiting or refused however old, and only the sales
    // delivered since the given time.
    void entriesSince_leavesOldDeliveredOut() {
        auto opened = TillJournal::open(path());
        QVERIFY(opened.journal);
        TillJournal& j = *opened.journal;
        const QDateTime t0 = QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        const qint64 oldBooked = j.add(Kind::Sale, "{}", QStringLiteral("a"), t0);
        const qint64 oldRefused = j.add(Kind::Sale, "{}", QStringLiteral("b"), t0);
        // This entry keeps the state add() gave it, so it stands for a sale not yet sent.
        const qint64 oldWaiting = j.add(Kind::Sale, "{}", QStringLiteral("c"), t0);
        const qint64 newBooked = j.add(Kind::Sale, "{}", QStringLiteral("d"), t0.addDays(2));
        j.setState(oldBooked, State::Booked);
        j.setState(oldRefused, State::Refused, {}, QStringLiteral("нет"));
        j.setState(newBooked, State::Booked);
        QList<qint64> ids;
        // The limit is one day after t0. The booked entry from t0 drops out, the refused and
        // waiting ones from the same moment stay, and the one booked on day two is recent enough.
        // They come in the order they were added.
        for (const auto& e : j.entriesSince(t0.addDays(1))) {
            ids.append(e.id);
        }
        QCOMPARE(ids, (QList<qint64>{oldRefused, oldWaiting, newBooked}));
    }

    // A journal of the first format (no owner per entry) is taken over with what it holds:
    // its entries go out for whoever signs in.
    void firstFormat_upgradedInPlace() {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        // The old tables are written out in SQL so that they stay fixed while the journal's own
        // schema moves on. The numbers in the inserted row are part of the file format: state 1
        // must go on meaning an entry that waits, or old sales would not be sent.
        QCOMPARE(sqlite3_exec(
                     db,
                     "CREATE TABLE entries(id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL,"
                     " body BLOB NOT NULL, key TEXT NOT NULL, made INTEGER NOT NULL, state INTEGER NOT NULL,"
                     " answer BLOB NOT NULL DEFAULT x'', refusal TEXT NOT NULL DEFAULT '');"
                     "CREATE TABLE cart(one INTEGER PRIMARY KEY CHECK (one = 1), snapshot BLOB NOT NULL);"
                     "INSERT INTO entries(kind, body, key, made, state) VALUES (0, '{}', 'k-old', 0, 1);"
                     "PRAGMA user_version=1;",
                     nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        auto opened = TillJournal::open(path());
        QVERIFY(opened.journal);
        // An upgrade is silent, unlike the replacement of a damaged file.
        QCOMPARE(opened.notice, QString());
        const auto waiting = opened.journal->waiting();
        QCOMPARE(waiting.size(), size_t(1));
        QCOMPARE(waiting[0].key, QStringLiteral("k-old"));
        // Entries from before owners were recorded get an empty owner, not a null or a made-up
        // name.
        QCOMPARE(waiting[0].owner, QString());
        // Adding with an owner shows that the upgraded table can be written as well as read.
        opened.journal->add(Kind::Sale, "{}", QStringLiteral("k-new"), QDateTime::currentDateTimeUtc(),
                            QStringLiteral("anna"));
        QCOMPARE(opened.journal->entries().back().owner, QStringLiteral("anna"));
    }

    void oneWriterAtATime() {
        auto first = TillJournal::open(path());
        QVERIFY(first.journal);
        // The first journal is still open here, so this open yields no journal and a notice saying
        // why.
        auto second = TillJournal::open(path());
        QVERIFY(!second.journal);
        QVERIFY(!second.notice.isEmpty());
        // Destroying the journal is what gives the file up; the notice in the same result plays no
        // part. The last open then succeeds, and its temporary closes again at the end of the
        // statement.
        first.journal.reset();
        QVERIFY(TillJournal::open(path()).journal);
    }
};

QTEST_GUILESS_MAIN(TestTillJournal)
#include "tst_till_journal.moc"
