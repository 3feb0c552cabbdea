// The journal's sender against the in-process HTTPS server: order, one at a time, each with
// its own key; refusals kept with the server's text; a lost answer sent again with the same
// key and body until the server answers; only the signed-in cashier's entries.
#include "fixtures.h"
#include "services/till_sender.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvel;
using namespace orvel::testing;
using State = TillJournal::State;
using Result = TillSender::Result;

namespace {

const QByteArray kSalePath = "/api/cashier/sales/create/";
const QByteArray kStatsPath = "/api/cashier/stats/";

QByteArray sale(int n) {
    return QByteArray(R"({"items":[{"item_id":)") + QByteArray::number(n) +
           R"(,"quantity":1,"price":10,"discount":0}]})";
}

Answer dropped() {
    Answer a;
    a.dropConnection = true;
    return a;
}

} // namespace

class TestTillSender : public QObject {
    Q_OBJECT

    struct Fixture {
        TestServer server;
        QTemporaryDir dir;
        std::shared_ptr<SessionStore> store = makeTempStore(dir);
        std::unique_ptr<TillJournal> journal;
        std::unique_ptr<TillSender> sender;
        QList<std::pair<qint64, Result>> settled;

        Fixture() {
            journal = TillJournal::open(dir.filePath(QStringLiteral("till.journal"))).journal;
            sender = std::make_unique<TillSender>(journal.get(), settingsFor(server), store);
            // Tries again on its own only when the test says so.
            sender->setRetryDelay(3600 * 1000);
            QObject::connect(sender.get(), &TillSender::settled,
                             [this](qint64 id, const TillSender::Outcome& o) {
                                 settled.append({id, o.result});
                             });
        }
        qint64 submit(int n) {
            return sender->submit(TillJournal::Kind::Sale, sale(n), QStringLiteral("key-%1").arg(n), {});
        }
        QList<State> states() const {
            QList<State> out;
            for (const auto& e : journal->entries()) {
                out.append(e.state);
            }
            return out;
        }
    };

private slots:
    // Three sales: the first booked, the second refused (kept with the server's text), the
    // third still goes; each once, in order, with its own key and its body as written.
    void deliversInOrder_aRefusalDoesNotStopTheRest() {
        Fixture f;
        f.server.answerJson("POST", kSalePath, R"({"receipt":{"sale_number":"S-1"}})");
        const qint64 a = f.submit(1);
        QTRY_COMPARE(f.states(), (QList<State>{State::Booked}));
        f.server.answerJson("POST", kSalePath, R"({"error":"Недостаточно товара"})", 400);
        const qint64 b = f.submit(2);
        QTRY_COMPARE(f.states(), (QList<State>{State::Booked, State::Refused}));
        f.server.answerJson("POST", kSalePath, R"({"receipt":{"sale_number":"S-3"}})");
        const qint64 c = f.submit(3);
        QTRY_COMPARE(f.states(), (QList<State>{State::Booked, State::Refused, State::Booked}));
        const auto sent = f.server.requestsTo(kSalePath);
        QCOMPARE(sent.size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent[i].body, sale(i + 1));
            QCOMPARE(sent[i].headers.value("idempotency-key"),
                     QByteArray("key-") + QByteArray::number(i + 1));
        }
        QVERIFY(f.journal->entries()[1].refusal.contains(QStringLiteral("Недостаточно товара")));
        QCOMPARE(f.journal->entries()[2].answer, QByteArray(R"({"receipt":{"sale_number":"S-3"}})"));
        QCOMPARE(f.settled, (QList<std::pair<qint64, Result>>{
                                {a, Result::Booked}, {b, Result::Refused}, {c, Result::Booked}}));
        QCOMPARE(f.sender->waitingCount(), 0);
    }

    // The server away: the first entry goes (its answer lost), the second waits its turn. Once
    // any other call is answered, both go, in order: the first again with the same key and
    // body, the second once. A status that is no refusal (5xx, 401) leaves them waiting too.
    void serverAway_thenAnyAnswerSendsWhatWaits() {
        Fixture f;
        f.server.answer("POST", kSalePath, dropped());
        QSignalSpy counts(f.sender.get(), &TillSender::waitingChanged);
        const qint64 a = f.submit(1);
        const qint64 b = f.submit(2);
        QTRY_COMPARE(f.settled.size(), 2);
        QCOMPARE(f.settled, (QList<std::pair<qint64, Result>>{{a, Result::NoAnswer}, {b, Result::NotSent}}));
        QCOMPARE(f.states(), (QList<State>{State::AnswerUnknown, State::ToSend}));
        QCOMPARE(f.sender->waitingCount(), 2);

        f.server.answerJson("POST", kSalePath, R"({"detail":"down"})", 503);
        f.sender->kick();
        QTRY_COMPARE(f.settled.size(), 4);
        QCOMPARE(f.settled[2].second, Result::NoAnswer);
        f.server.answerJson("POST", kSalePath, R"({"detail":"Invalid token."})", 401);
        f.sender->kick();
        QTRY_COMPARE(f.settled.size(), 6);
        QCOMPARE(f.settled[4].second, Result::SignInNeeded);
        QCOMPARE(f.states(), (QList<State>{State::AnswerUnknown, State::ToSend}));

        f.server.answerJson("POST", kSalePath, R"({"receipt":{}})");
        f.server.answerJson("GET", kStatsPath, R"({})");
        ApiService api(settingsFor(f.server), f.store);
        QVERIFY(runTask(api.getStats()).value);
        QTRY_COMPARE(f.states(), (QList<State>{State::Booked, State::Booked}));
        const auto sent = f.server.requestsTo(kSalePath);
        QCOMPARE(sent.size(), size_t(5));
        for (size_t i = 0; i < 4; ++i) {
            QCOMPARE(sent[i].headers.value("idempotency-key"), QByteArray("key-1"));
            QCOMPARE(sent[i].body, sale(1));
        }
        QCOMPARE(sent[4].headers.value("idempotency-key"), QByteArray("key-2"));
        QCOMPARE(f.sender->waitingCount(), 0);
        QCOMPARE(counts.last().at(0).toInt(), 0);
    }

    // Nobody at the server's address: neither entry can be booked, so both are said to be
    // not sent and stay "to send". Once an attempt may have arrived (its answer lost), a later
    // refused connection no longer makes the entry sure.
    void refusedConnection_isSurelyNotSent() {
        Fixture f;
        ApiSettings away = settingsFor(f.server);
        away.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:1/api"));
        TillSender closed(f.journal.get(), away, f.store);
        closed.setRetryDelay(3600 * 1000);
        QList<std::pair<Result, bool>> seen;
        QObject::connect(&closed, &TillSender::settled, [&seen](qint64, const TillSender::Outcome& o) {
            seen.append({o.result, o.notSent});
        });
        closed.submit(TillJournal::Kind::Sale, sale(1), QStringLiteral("key-1"), {});
        closed.submit(TillJournal::Kind::Sale, sale(2), QStringLiteral("key-2"), {});
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen, (QList<std::pair<Result, bool>>{{Result::NoAnswer, true}, {Result::NotSent, true}}));
        QCOMPARE(f.states(), (QList<State>{State::ToSend, State::ToSend}));

        f.server.answer("POST", kSalePath, dropped());
        f.sender->kick();
        QTRY_COMPARE(f.settled.size(), 2);
        QCOMPARE(f.states(), (QList<State>{State::AnswerUnknown, State::ToSend}));
        seen.clear();
        closed.kick();
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen, (QList<std::pair<Result, bool>>{{Result::NoAnswer, false}, {Result::NotSent, true}}));
        QCOMPARE(f.states(), (QList<State>{State::AnswerUnknown, State::ToSend}));
    }

    // The server keeps keys per cashier: another cashier's entries wait for that cashier.
    void onlyTheSignedInCashiersEntriesGo() {
        Fixture f;
        f.store->setUserName(QStringLiteral("anna"));
        f.server.answer("POST", kSalePath, dropped());
        f.submit(1);
        QTRY_COMPARE(f.settled.size(), 1);
        f.store->setUserName(QStringLiteral("boris"));
        f.server.answerJson("POST", kSalePath, R"({"receipt":{}})");
        f.submit(2);
        QTRY_COMPARE(f.states(), (QList<State>{State::AnswerUnknown, State::Booked}));
        QCOMPARE(f.server.requestsTo(kSalePath).size(), size_t(2));
        f.store->setUserName(QStringLiteral("anna"));
        f.sender->kick();
        QTRY_COMPARE(f.states(), (QList<State>{State::Booked, State::Booked}));
        QCOMPARE(f.journal->entries()[0].owner, QStringLiteral("anna"));
    }
};

QTEST_GUILESS_MAIN(TestTillSender)
#include "tst_till_sender.moc"
