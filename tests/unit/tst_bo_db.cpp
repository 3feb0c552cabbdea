#include "db.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvel::bo;

class TestBoDb : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Db> m_db;

    std::vector<std::int64_t> column(const char* sql) {
        std::vector<std::int64_t> out;
        Stmt s(*m_db, sql);
        while (s.step()) {
            out.push_back(s.i64(0));
        }
        return out;
    }

private slots:
    void init() {
        m_db = std::make_unique<Db>(m_dir.filePath(QStringLiteral("t.sqlite3")).toStdString());
        m_db->exec("DROP TABLE IF EXISTS t; CREATE TABLE t (a INTEGER, b INTEGER);"
                   "INSERT INTO t VALUES (1, 10), (2, 20), (3, 30);");
    }

    // The same text used twice at once gets two statements, and a kept statement never
    // brings the previous use's bindings or position with it.
    void keptStatements_startClean() {
        {
            Stmt outer(*m_db, "SELECT a FROM t ORDER BY a");
            std::vector<std::int64_t> pairs;
            while (outer.step()) {
                Stmt inner(*m_db, "SELECT a FROM t ORDER BY a");
                QVERIFY(inner.step());
                pairs.push_back(outer.i64(0) * 10 + inner.i64(0));
            }
            QCOMPARE(pairs, (std::vector<std::int64_t>{11, 21, 31}));
        }
        {
            Stmt half(*m_db, "SELECT a FROM t ORDER BY a");
            QVERIFY(half.step()); // left after its first row
        }
        QCOMPARE(column("SELECT a FROM t ORDER BY a"), (std::vector<std::int64_t>{1, 2, 3}));

        const char* byB = "SELECT COUNT(*) FROM t WHERE b IS ?1 OR a = ?2";
        {
            Stmt s(*m_db, byB);
            s.bind(1, 20).bind(2, 3);
            QVERIFY(s.step());
            QCOMPARE(s.i64(0), 2);
        }
        Stmt s(*m_db, byB);
        s.bind(2, 1); // ?1 unbound is NULL again, not 20
        QVERIFY(s.step());
        QCOMPARE(s.i64(0), 1);
    }

    // A statement kept from before a write does not hold the reader back, and a statement
    // abandoned halfway leaves no read open that would block the write's checkpoint.
    void keptStatements_seeLaterWrites() {
        QCOMPARE(column("SELECT COUNT(*) FROM t"), (std::vector<std::int64_t>{3}));
        {
            WriteTx tx(*m_db);
            Stmt(*m_db, "INSERT INTO t VALUES (4, 40)").run();
            tx.commit();
        }
        {
            WriteTx tx(*m_db);
            Stmt(*m_db, "INSERT INTO t VALUES (5, 50)").run();
        } // rolled back
        QCOMPARE(column("SELECT COUNT(*) FROM t"), (std::vector<std::int64_t>{4}));
        QVERIFY(sqlite3_get_autocommit(m_db->handle()) != 0);
    }

    // A kept statement runs as prepared whatever is bound, a LIKE pattern included.
    void keptStatements_neverPreparedAgain() {
        m_db->exec("CREATE TABLE n (name TEXT); CREATE INDEX n_name ON n(name);"
                   "INSERT INTO n VALUES ('молоко'), ('сыр'), ('мол%ко');");
        const char* like = "SELECT COUNT(*) FROM n WHERE name LIKE ?1 ESCAPE '\\'";
        const std::pair<const char*, int> cases[] = {{"%мол%", 2}, {"%сыр%", 1}, {"%x%", 0}, {"мол\\%%", 1}};
        for (const auto& [pattern, count] : cases) {
            Stmt s(*m_db, like);
            s.bind(1, std::string(pattern));
            QVERIFY(s.step());
            QCOMPARE(s.i64(0), count);
        }
        int prepared = 0;
        for (sqlite3_stmt* st = sqlite3_next_stmt(m_db->handle(), nullptr); st;
             st = sqlite3_next_stmt(m_db->handle(), st)) {
            prepared += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
        }
        QCOMPARE(prepared, 0);
    }

    void cleanup() { m_db.reset(); }
};

QTEST_GUILESS_MAIN(TestBoDb)
#include "tst_bo_db.moc"
