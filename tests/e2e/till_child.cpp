// A till in a process of its own, for tests that kill it at a chosen moment and start it again:
//   till_child sell|recover|recover-sell BASE_URL CA_FILE DATA_DIR KILL_POINT
// "sell" puts two units of one product and one of another in the cart and presses pay, and is
// killed at KILL_POINT (none: it waits for the receipt). "recover" opens the same journal, puts
// the cart back and delivers what waits; "recover-sell" then sells one more unit. Each prints
// one JSON line of what it found.
#include "screens/pos/pos_screen_state.h"
#include "services/session_store.h"
#include "services/till_journal.h"
#include "services/till_sender.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace orvel;

namespace {

// Ends the process with no destructors run and no event loop turn, so a restart finds only what
// had already left this process. SIGKILL cannot be caught. The abort() keeps the [[noreturn]]
// promise should the call above ever come back.
[[noreturn]] void die() {
#ifdef Q_OS_WIN
    TerminateProcess(GetCurrentProcess(), 9);
#else
    std::raise(SIGKILL);
#endif
    std::abort();
}

// Runs the event loop in slices of up to 10 ms until done() holds, so replies and timers are
// handled while main() reads as straight-line code. done() is asked first, so a condition that
// already holds returns true at once. False means more than ms went by.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The service and the query are taken by value, so the coroutine frame holds its own copies while
// it is suspended. A failed search is swallowed: done is set either way and out keeps its null.
QCoro::Task<> search(ApiService api, QString query, Json* out, bool* done) {
    try {
        *out = co_await api.searchProduct(query);
    } catch (...) {
    }
    *done = true;
}

// Turns the search into a blocking call and takes the first hit. A null Json stands for a failed
// search, a timeout or no hit.
Json find(ApiService& api, const QString& query) {
    Json found;
    bool done = false;
    search(api, query, &found, &done);
    waitFor([&] { return done; });
    const Json& products = member(found, "products");
    return products.is_array() && !products.empty() ? products.at(0) : Json();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // The program's own name plus five arguments. KILL_POINT has to be given even when nothing is
    // to be killed: "none" matches no branch below.
    if (a.size() != 6) {
        std::fprintf(stderr, "usage: till_child MODE BASE_URL CA_FILE DATA_DIR KILL_POINT\n");
        return 2;
    }
    const QString mode = a[1];
    const QString killAt = a[5];
    SessionStoreOptions o;
    // With the keychain off, the session files are set up under DATA_DIR, where the next run with
    // the same folder looks too.
    o.useKeychain = false;
    o.fallbackDir = a[4];
    o.settingsFile = QDir(a[4]).filePath(QStringLiteral("settings.ini"));
    auto store = std::make_shared<SessionStore>(o);
    ApiSettings settings;
    settings.baseUrl = QUrl(a[2], QUrl::StrictMode);
    settings.extraCaFile = a[3];
    settings.defaultCompanyName = QStringLiteral("Демо");

    auto journal = TillJournal::open(QDir(a[4]).filePath(QStringLiteral("till.journal"))).journal;
    if (!journal) {
        return 3;
    }
    TillSender sender(journal.get(), settings, store);
    PosScreenState state(settings, store);
    int receipts = 0;
    QObject::connect(&state, &PosScreenState::receiptRequested, [&] { ++receipts; });
    ApiService api(settings, store);

    state._loadMetadata();
    // A selected account is the sign that the metadata has arrived. Each setup step that fails has
    // its own exit code, 3 to 5.
    if (!waitFor([&] { return !state.selectedAccount().is_null(); })) {
        return 4;
    }
    const Json milk = find(api, QStringLiteral("4701000000019"));
    const Json second = find(api, QStringLiteral("SKU-0002"));
    if (milk.is_null() || second.is_null()) {
        return 5;
    }

    // The kill hooks are connected before useJournal() hands the sender over. A count of zero must
    // not kill, since nothing is waiting then.
    if (killAt == QLatin1String("written")) {
        QObject::connect(&sender, &TillSender::waitingChanged, [](int n) {
            if (n > 0) {
                die();
            }
        });
    } else if (killAt == QLatin1String("sending")) {
        // A lambda connected without a context object runs directly inside the emission, so
        // nothing the sender does after emitting happens.
        QObject::connect(&sender, &TillSender::sending, [] { die(); });
    } else if (killAt == QLatin1String("inflight")) {
        // Once the request has left, a moment before its answer can be back.
        auto* poll = new QTimer(&app);
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            if (ApiService::callsInFlight() > 0) {
                // Stopped at the first sighting, so that only one shot is armed.
                poll->stop();
                QTimer::singleShot(2, [] { die(); });
            }
        });
        // Polling starts only when the sender sends, so the earlier product searches cannot set it
        // off.
        QObject::connect(&sender, &TillSender::sending, poll, qOverload<>(&QTimer::start));
    } else if (killAt == QLatin1String("answered")) {
        QObject::connect(ServerEvents::instance(), &ServerEvents::answered, [&] {
            // instance() is shared, so answers to other calls arrive here too; only one that comes
            // while the sender is running counts.
            if (sender.running()) {
                die();
            }
        });
    }

    state.useJournal(journal.get(), &sender);
    // Read before anything is added, so it counts only the lines the journal put back.
    const int restored = int(state.cart().size());
    if (mode == QLatin1String("sell")) {
        state._addToCart(milk);
        state._addToCart(milk);
        state._addToCart(second);
        if (killAt == QLatin1String("scan")) {
            // The kill waits until the last product scanned shows in the journalled cart.
            waitFor([&] { return journal->cart().value_or(QByteArray()).contains("SKU-0002"); });
            die();
        }
        state._checkoutWithValidation();
        waitFor([&] { return receipts > 0 || state.inDoubt(); });
    } else {
        sender.kick();
        // Both are needed: an empty queue alone could still have a send finishing.
        waitFor([&] { return sender.waitingCount() == 0 && !sender.running(); });
        if (mode == QLatin1String("recover-sell")) {
            state._addToCart(milk);
            state._checkoutWithValidation();
            waitFor([&] { return receipts > 0 || state.inDoubt(); });
        }
    }
    QStringList states;
    for (const TillJournal::Entry& e : journal->entries()) {
        states << QString::number(int(e.state));
    }
    // Built by hand from numbers and booleans, so nothing needs escaping. The exit code is 0 even
    // with sales in doubt or waiting; the line itself says so.
    std::printf("{\"restored\":%d,\"receipts\":%d,\"inDoubt\":%s,\"waiting\":%d,\"states\":[%s]}\n", restored,
                receipts, state.inDoubt() ? "true" : "false", sender.waitingCount(),
                states.join(QLatin1Char(',')).toUtf8().constData());
    return 0;
}
