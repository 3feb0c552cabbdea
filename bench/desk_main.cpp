// Sales desk figures.
//   bench_desk edit            one quantity edit with 10, 100 and 1 000 lines in the cart
//   bench_desk scan URL CA USER PASSWORD BARCODE KEY_GAP_MS
//                              Enter in the search field (right after the last digit) to the
//                              new row drawn, against a bare search request on a fresh connection:
//                              made the plainest way (a full TLS handshake), and made as the desk
//                              makes it (a kept TLS context, which resumes only its first call)
//   bench_desk journal URL CA USER PASSWORD BARCODE KEY_GAP_MS
//                              the same scan on two desks taken in turn, one keeping its cart in
//                              the till journal (synced writes) and one without
//   bench_desk calls URL CA USER PASSWORD BARCODE
//                              the client's own CPU time per search call, one at a time and in
//                              bursts of 12, and the wall time of each
//   bench_desk sale URL CA USER PASSWORD BARCODE...
//                              a cashier's whole sale on a desk with the till journal: each code
//                              scanned (a digit every 1 ms), then ОПЛАТИТЬ, to the receipt shown;
//                              the desk's waits (Enter to row, press to receipt) against the same
//                              calls made bare, one after another
//   bench_desk day URL CA USER PASSWORD BARCODE...
//                              a till's day: 600 sales of those codes on a desk with the till
//                              journal, the desk opened afresh every 10 sales as a cashier's
//                              visits open it; the heap in use and the resident memory as it goes
#include "app/main_window.h"
#include "screens/pos/pos_screen.h"
#include "services/api_service.h"
#include "services/session_store.h"
#include "services/till_journal.h"
#include "services/till_sender.h"
#include "ui/navigator.h"
#include "ui/number_field.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>
#include <vector>

using namespace orvel;

namespace {

template <typename F> bool waitFor(F done, int timeoutMs = 20000) {
    // Sleeps until something happens, so the wait itself takes no core from the work measured.
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void key(QWidget* w, int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// When a key press reaches a widget itself, after any application-wide filter held it.
class ArrivalClock final : public QObject {
public:
    explicit ArrivalClock(QWidget* w) { w->installEventFilter(this); }
    void reset() { m_arrived = false; }
    qint64 sinceArrival() const { return m_clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && !m_arrived) {
            m_arrived = true;
            m_clock.start();
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    bool m_arrived = false;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Runs every posted event, paint included.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QCoro::Task<> signIn(ApiService api, QString user, QString password, bool* done) {
    co_await api.login(user, password);
    *done = true;
}

struct Desk {
    QTemporaryDir dir;
    std::shared_ptr<SessionStore> store;
    MainWindow window;
    PosScreen* screen = nullptr;

    std::unique_ptr<TillJournal> journal;
    std::unique_ptr<TillSender> sender;

    explicit Desk(const ApiSettings& settings, bool withJournal = false,
                  const QString& settingsFile = QString()) {
        SessionStoreOptions o;
        o.useKeychain = false;
        o.fallbackDir = dir.filePath(QStringLiteral("data"));
        o.settingsFile = settingsFile.isEmpty() ? dir.filePath(QStringLiteral("settings.ini")) : settingsFile;
        store = std::make_shared<SessionStore>(o);
        if (withJournal) {
            QDir().mkpath(o.fallbackDir);
            journal = TillJournal::open(QDir(o.fallbackDir).filePath(QStringLiteral("till.journal"))).journal;
            sender = std::make_unique<TillSender>(journal.get(), settings, store);
            ctx.journal = journal.get();
            ctx.sender = sender.get();
        }
        ctx.settings = settings;
        ctx.store = store;
        ctx.navigator = window.navigator();
        ctx.notices = window.notices();
        ctx.overlays = window.overlays();
        window.resize(1280, 720);
    }
    void open() {
        screen = new PosScreen(ctx);
        window.navigator()->push(screen);
        window.show();
        settle();
    }
    // Calls made bare, with this desk's settings and session.
    ApiService api() const { return ApiService(ctx.settings, store); }
    // Signs in on this desk's own store, then opens it with its reference data loaded.
    bool signInAndOpen(const QString& user, const QString& password) {
        bool signedIn = false;
        auto l = signIn(api(), user, password, &signedIn);
        if (!waitFor([&] { return signedIn; })) {
            std::fprintf(stderr, "sign-in failed\n");
            return false;
        }
        open();
        if (!waitFor([&] { return !screen->state()->selectedAccount().is_null(); })) {
            std::fprintf(stderr, "no reference data\n");
            return false;
        }
        return true;
    }
    AppContext ctx;
};

int benchEdit() {
    ApiSettings settings;
    settings.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:9/api"));
    std::printf("== Sales desk: one quantity edit, typed into a middle row (median of 300, µs) ==\n");
    double first = 0;
    for (int lines : {10, 100, 1000}) {
        Desk d(settings);
        d.open();
        PosScreenState* s = d.screen->state();
        for (int i = 0; i < lines; ++i) {
            Json p = {
                {"item_id", i + 1},  {"variant_id", nullptr}, {"name", "Товар " + std::to_string(i + 1)},
                {"price", 10.5 + i}, {"stock", nullptr},      {"unit", "PCS"},
                {"is_product", true}};
            s->_addToCart(p);
        }
        settle();
        auto* field =
            d.screen->cartList()->row(lines / 2)->findChild<NumberField*>(QStringLiteral("qtyField"));
        field->setFocus();
        settle();
        // A typed key reaches a field other than search a moment after it is pressed (the
        // desk first makes sure it is not a scan): the edit is timed from its arrival there.
        ArrivalClock arrival(field);
        std::vector<double> us;
        for (int i = 0; i < 330; ++i) {
            field->selectAll();
            const QString digit = (i % 2) ? QStringLiteral("2") : QStringLiteral("3");
            arrival.reset();
            key(field, Qt::Key_2 + (i % 2 ? 0 : 1), digit);
            waitFor([&] { return field->text() == digit; });
            settle();
            if (i >= 30) {
                us.push_back(double(arrival.sinceArrival()) / 1000.0);
            }
        }
        const double m = median(us);
        if (lines == 10) {
            first = m;
        }
        std::printf("%5d lines %10.1f µs   x%.2f of 10 lines\n", lines, m, m / first);
    }
    std::printf("goal: 1 000 lines within 2.00x of 10 lines\n");

    // What the desk adds to a search answer: a new line after five, its row shown and painted.
    Desk d(settings);
    d.open();
    for (int i = 0; i < 5; ++i) {
        d.screen->state()->_addToCart({{"item_id", 4000 + i}, {"name", "Товар"}, {"price", 1.0}});
    }
    std::vector<double> add;
    std::vector<double> addOnly;
    for (int i = 0; i < 60; ++i) {
        Json p = {{"item_id", 5000 + i}, {"variant_id", nullptr}, {"name", "Товар"},   {"price", 10.5},
                  {"stock", nullptr},    {"unit", "PCS"},         {"is_product", true}};
        QElapsedTimer t;
        t.start();
        d.screen->state()->_addToCart(p);
        addOnly.push_back(double(t.nsecsElapsed()) / 1000.0);
        settle();
        add.push_back(double(t.nsecsElapsed()) / 1000.0);
        d.screen->state()->removeLine(5);
        waitFor([] { return false; }, 80); // the next scan comes later
    }
    std::printf("a sixth line, its row shown and drawn: %.1f µs (median of 60), %.1f µs before painting\n",
                median(add), median(addOnly));
    return 0;
}

// The back office named by a bench's first two arguments: URL and CA file.
ApiSettings settingsFrom(const QStringList& a) {
    ApiSettings settings;
    settings.baseUrl = QUrl(a.at(0), QUrl::StrictMode);
    settings.extraCaFile = a.at(1);
    return settings;
}

// A search made the plainest way Qt offers, as a till without session resumption makes
// it: a new connection closed after the answer, with a full TLS handshake.
QCoro::Task<> fullHandshakeSearch(QNetworkAccessManager* nam, ApiSettings settings,
                                  std::shared_ptr<SessionStore> store, QString code, double* ms) {
    const std::optional<QString> token = co_await store->readToken();
    QSslConfiguration tls = co_await settings.tlsConfiguration();
    QElapsedTimer t;
    t.start();
    QNetworkRequest request(
        QUrl(settings.baseUrl.toString() + QStringLiteral("/cashier/products/search/?q=") + code));
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
    request.setRawHeader("Connection", "close");
    request.setRawHeader("Authorization", "Token " + token.value_or(QString()).toUtf8());
    QNetworkReply* reply = nam->get(request);
    co_await qCoro(reply).waitForFinished();
    if (reply->error() == QNetworkReply::NoError) {
        *ms = double(t.nsecsElapsed()) / 1e6;
    } else {
        std::fprintf(stderr, "bare search failed: %s\n", qPrintable(reply->errorString()));
    }
    reply->deleteLater();
}

int benchScan(const QStringList& a) {
    const ApiSettings settings = settingsFrom(a);
    Desk d(settings);
    ApiService api = d.api();
    if (!d.signInAndOpen(a.at(2), a.at(3))) {
        return 1;
    }
    PosScreenState* s = d.screen->state();
    const QString code = a.at(4);
    const int gapMs = a.at(5).toInt();
    auto* search = d.screen->findChild<QLineEdit*>(QStringLiteral("searchField"));
    std::vector<double> full;
    std::vector<double> bare;
    std::vector<double> scan;
    std::vector<double> answered; // Enter to the answer taken into the cart
    QNetworkAccessManager nam;
    QElapsedTimer t;
    double answeredMs = -1;
    QObject::connect(s, &PosScreenState::changed, [&] {
        if (answeredMs < 0 && !s->cart().isEmpty()) {
            answeredMs = double(t.nsecsElapsed()) / 1e6;
        }
    });
    for (int i = 0; i < 42; ++i) {
        double fullMs = -1;
        auto f = fullHandshakeSearch(&nam, settings, d.store, code, &fullMs);
        waitFor([&] { return fullMs >= 0; });
        bool done = false;
        t.start();
        auto one = [&]() -> QCoro::Task<> {
            co_await api.searchProduct(code);
            done = true;
        };
        auto task = one();
        waitFor([&] { return done; });
        const double bareMs = double(t.nsecsElapsed()) / 1e6;

        while (!s->cart().isEmpty()) {
            s->removeLine(0);
        }
        search->setFocus();
        settle();
        if (gapMs < 0) {
            key(search, 0, code); // the whole code in one input event, as a paste delivers it
        }
        for (int k = 0; gapMs >= 0 && k < code.size(); ++k) {
            if (k > 0 && gapMs > 0) {
                waitFor([] { return false; }, gapMs);
            }
            key(search, Qt::Key_0 + code[k].digitValue(), QString(code[k]));
        }
        answeredMs = -1;
        t.restart();
        key(search, Qt::Key_Return, QStringLiteral("\r"));
        waitFor([&] { return d.screen->cartList()->rowCount() == 1; });
        settle();
        const double scanMs = double(t.nsecsElapsed()) / 1e6;
        waitFor([] { return false; }, 250); // the scan's other answers drain
        if (i >= 2) {
            full.push_back(fullMs);
            bare.push_back(bareMs);
            scan.push_back(scanMs);
            answered.push_back(answeredMs);
        }
    }
    const double b = median(bare);
    const double sc = median(scan);
    std::printf("== Sales desk: scan to cart, %s (median of 40, ms) ==\n",
                gapMs > 0   ? qPrintable(QStringLiteral("a scanner typing a digit every %1 ms").arg(gapMs))
                : gapMs < 0 ? "the code arriving as one input (two searches instead of twelve)"
                            : "all digits in one burst");
    const double fh = median(full);
    std::printf("bare search, full handshake %7.2f ms\n", fh);
    std::printf("bare search, as the desk   %8.2f ms\n", b);
    std::printf("Enter to the new row drawn %8.2f ms\n", sc);
    std::printf("  of which to the answer   %8.2f ms\n", median(answered));
    std::printf("ratio to a full handshake  %8.2f x\n", sc / fh);
    std::printf("ratio to the desk's call   %8.2f x\n", sc / b);
    return 0;
}

// The process's CPU time, all threads (glibc's clock()).
double cpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

// What a call costs the client itself: on two cores shared with the server, a burst's
// wall time is mostly the sum of both ends' work.
int benchCalls(const QStringList& a) {
    const ApiSettings settings = settingsFrom(a);
    Desk d(settings);
    ApiService api = d.api();
    if (!d.signInAndOpen(a.at(2), a.at(3))) {
        return 1;
    }
    const QString code = a.at(4);
    int done = 0;
    auto one = [&]() -> QCoro::Task<> {
        co_await api.searchProduct(code);
        ++done;
    };
    const auto run = [&](int rounds, int perRound) {
        std::vector<double> wall;
        const double cpu0 = cpuMs();
        for (int r = 0; r < rounds; ++r) {
            done = 0;
            QElapsedTimer t;
            t.start();
            std::vector<QCoro::Task<>> tasks;
            for (int i = 0; i < perRound; ++i) {
                tasks.push_back(one());
            }
            waitFor([&] { return done == perRound; });
            wall.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        return std::pair{(cpuMs() - cpu0) / (rounds * perRound), median(wall)};
    };
    run(5, 1); // warm
    const auto [soloCpu, soloWall] = run(200, 1);
    const auto [burstCpu, burstWall] = run(40, 12);
    std::printf("== Client work per search call (ms) ==\n");
    std::printf("one at a time: CPU %6.2f per call, wall %6.2f (median of 200)\n", soloCpu, soloWall);
    std::printf("12 at once:    CPU %6.2f per call, wall %6.2f for all 12 (median of 40), %.2fx one\n",
                burstCpu, burstWall, burstWall / soloWall);
    return 0;
}

// Enter to the new row drawn, on each desk in turn, so that both meet the same machine.
int benchJournalScan(const QStringList& a) {
    const ApiSettings settings = settingsFrom(a);
    QTemporaryDir shared;
    const QString ini = shared.filePath(QStringLiteral("settings.ini"));
    Desk plain(settings, false, ini);
    Desk kept(settings, true, ini);
    if (!kept.journal) {
        std::fprintf(stderr, "no journal\n");
        return 1;
    }
    // The file store keeps the token beside each desk's journal: sign in on both.
    for (Desk* d : {&plain, &kept}) {
        if (!d->signInAndOpen(a.at(2), a.at(3))) {
            return 1;
        }
    }
    const QString code = a.at(4);
    const int gapMs = a.at(5).toInt();
    std::vector<double> times[2];
    for (int i = 0; i < 84; ++i) {
        Desk& d = (i % 2) ? kept : plain;
        d.window.raise();
        PosScreenState* s = d.screen->state();
        auto* search = d.screen->findChild<QLineEdit*>(QStringLiteral("searchField"));
        while (!s->cart().isEmpty()) {
            s->removeLine(0);
        }
        search->setFocus();
        settle();
        for (int k = 0; k < code.size(); ++k) {
            if (k > 0 && gapMs > 0) {
                waitFor([] { return false; }, gapMs);
            }
            key(search, Qt::Key_0 + code[k].digitValue(), QString(code[k]));
        }
        QElapsedTimer t;
        t.start();
        key(search, Qt::Key_Return, QStringLiteral("\r"));
        waitFor([&] { return d.screen->cartList()->rowCount() == 1; });
        settle();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        waitFor([] { return false; }, 250);
        if (i >= 4) {
            times[i % 2].push_back(ms);
        }
    }
    const double off = median(times[0]);
    const double on = median(times[1]);
    std::printf(
        "== Sales desk: scan to cart with the till journal, a digit every %d ms (median of 40, ms) ==\n",
        gapMs);
    std::printf("journal off                %8.2f ms\n", off);
    std::printf("journal on                 %8.2f ms\n", on);
    std::printf("ratio (goal <= 1.05)       %8.2f x\n", on / off);
    return 0;
}

// Outside the coroutine: GCC 12 cannot build a brace list of literals inside one.
Json lineOf(const Json& product) {
    return Json{{"item_id", product["item_id"]},
                {"variant_id", product["variant_id"]},
                {"quantity", 1.0},
                {"price", product["price"]},
                {"discount", 0.0}};
}

Json saleOf(const Json& items, const Json& account) {
    return Json{{"client_id", nullptr},  {"courier_id", nullptr},    {"warehouse_id", 1},
                {"account_id", account}, {"payment_status", "PAID"}, {"payment_method", "CASH"},
                {"items", items}};
}

QCoro::Task<> bareSale(ApiService api, QStringList codes, Json account, double* ms) {
    QElapsedTimer t;
    t.start();
    Json items = Json::array();
    try {
        for (const QString& code : codes) {
            const Json answer = co_await api.searchProduct(code);
            items.push_back(lineOf(answer.at("products").at(0)));
        }
        co_await api.createSale(saleOf(items, account));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        co_return;
    }
    *ms = double(t.nsecsElapsed()) / 1e6;
}

int benchSale(const QStringList& a) {
    const ApiSettings settings = settingsFrom(a);
    Desk d(settings, true);
    ApiService api = d.api();
    if (!d.signInAndOpen(a.at(2), a.at(3))) {
        return 1;
    }
    PosScreenState* s = d.screen->state();
    const QStringList codes = a.mid(4);
    auto* search = d.screen->findChild<QLineEdit*>(QStringLiteral("searchField"));
    auto* pay = d.screen->findChild<QPushButton*>(QStringLiteral("payButton"));
    std::vector<double> bare, desk, paid;
    for (int i = 0; i < 12; ++i) {
        double bareMs = -1;
        auto b = bareSale(api, codes, s->selectedAccount(), &bareMs);
        if (!waitFor([&] { return bareMs >= 0; })) {
            std::fprintf(stderr, "bare sale failed\n");
            return 1;
        }
        search->setFocus();
        settle();
        double waited = 0;
        for (const QString& code : codes) {
            const int rows = d.screen->cartList()->rowCount();
            for (int k = 0; k < code.size(); ++k) {
                if (k > 0) {
                    waitFor([] { return false; }, 1);
                }
                key(search, Qt::Key_0 + code[k].digitValue(), QString(code[k]));
            }
            QElapsedTimer t;
            t.start();
            key(search, Qt::Key_Return, QStringLiteral("\r"));
            if (!waitFor([&] { return d.screen->cartList()->rowCount() == rows + 1; })) {
                std::fprintf(stderr, "scan of %s not in the cart\n", qPrintable(code));
                return 1;
            }
            settle();
            waited += double(t.nsecsElapsed()) / 1e6;
            waitFor([] { return false; }, 250); // the scan's other answers drain
        }
        s->setReceivedText(QString::number(s->total(), 'f', 2));
        settle();
        QElapsedTimer t;
        t.start();
        pay->click();
        if (!waitFor([&] { return !d.window.overlays()->openDialogs().isEmpty(); })) {
            std::fprintf(stderr, "no receipt\n");
            return 1;
        }
        settle();
        const double paidMs = double(t.nsecsElapsed()) / 1e6;
        waited += paidMs;
        while (!d.window.overlays()->openDialogs().isEmpty()) {
            d.window.overlays()->openDialogs().constLast()->close();
            settle();
        }
        if (i >= 2) {
            bare.push_back(bareMs);
            desk.push_back(waited);
            paid.push_back(paidMs);
        }
    }
    const double b = median(bare), w = median(desk);
    std::printf("== Sales desk: a whole sale of %lld items, scanned and paid, to the receipt shown"
                " (median of 10, ms) ==\n",
                static_cast<long long>(codes.size()));
    std::printf("the same calls, bare      %8.2f ms\n", b);
    std::printf("the desk's waits          %8.2f ms\n", w);
    std::printf("  of which ОПЛАТИТЬ to receipt %5.2f ms\n", median(paid));
    std::printf("ratio                     %8.2f x\n", w / b);
    return 0;
}

// Kilobytes: the heap in use (what a leak raises) and the process's resident memory.
std::pair<long, long> memoryKb() {
    long rss = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                rss = line.mid(6).trimmed().split(' ').value(0).toLong();
            }
        }
    }
#ifdef __GLIBC__
    return {static_cast<long>(mallinfo2().uordblks / 1024), rss};
#else
    return {0, rss};
#endif
}

int benchDay(const QStringList& a) {
    const ApiSettings settings = settingsFrom(a);
    Desk d(settings, true);
    if (!d.signInAndOpen(a.at(2), a.at(3))) {
        return 1;
    }
    const QStringList codes = a.mid(4);
    std::printf("== A till's day: whole sales of %lld items, the desk opened afresh every 10 (kB) ==\n",
                static_cast<long long>(codes.size()));
    std::printf("%6s %12s %12s\n", "sales", "heap in use", "resident");
    long heap0 = 0, rss0 = 0;
    constexpr int kSales = 600, kWarm = 100;
    for (int i = 1; i <= kSales; ++i) {
        PosScreenState* s = d.screen->state();
        auto* search = d.screen->findChild<QLineEdit*>(QStringLiteral("searchField"));
        auto* pay = d.screen->findChild<QPushButton*>(QStringLiteral("payButton"));
        for (const QString& code : codes) {
            const int rows = d.screen->cartList()->rowCount();
            search->setFocus();
            search->setText(code);
            key(search, Qt::Key_Return, QStringLiteral("\r"));
            if (!waitFor([&] { return d.screen->cartList()->rowCount() == rows + 1; })) {
                std::fprintf(stderr, "scan of %s not in the cart\n", qPrintable(code));
                return 1;
            }
            waitFor([] { return false; }, 30); // the search started by the text itself drains
        }
        s->setReceivedText(QString::number(s->total(), 'f', 2));
        settle();
        pay->click();
        if (!waitFor([&] { return !d.window.overlays()->openDialogs().isEmpty(); })) {
            std::fprintf(stderr, "no receipt\n");
            return 1;
        }
        settle();
        while (!d.window.overlays()->openDialogs().isEmpty()) {
            d.window.overlays()->openDialogs().constLast()->close();
            settle();
        }
        if (i % 10 == 0) {
            d.window.navigator()->pop();
            settle();
            d.open();
            if (!waitFor([&] { return !d.screen->state()->selectedAccount().is_null(); })) {
                std::fprintf(stderr, "no reference data\n");
                return 1;
            }
        }
        if (i == kWarm || i % 100 == 0) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle();
            const auto [heap, rss] = memoryKb();
            if (i == kWarm) {
                heap0 = heap;
                rss0 = rss;
            }
            std::printf("%6d %12ld %12ld\n", i, heap, rss);
        }
    }
    const auto [heap, rss] = memoryKb();
    std::printf("growth per sale after the first %d: heap %.2f kB, resident %.2f kB\n", kWarm,
                double(heap - heap0) / (kSales - kWarm), double(rss - rss0) / (kSales - kWarm));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    theme::apply(app);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("edit")) {
        return benchEdit();
    }
    if (args.value(0) == QLatin1String("scan") && args.size() == 7) {
        return benchScan(args.mid(1));
    }
    if (args.value(0) == QLatin1String("journal") && args.size() == 7) {
        return benchJournalScan(args.mid(1));
    }
    if (args.value(0) == QLatin1String("calls") && args.size() == 6) {
        return benchCalls(args.mid(1));
    }
    if (args.value(0) == QLatin1String("sale") && args.size() >= 6) {
        return benchSale(args.mid(1));
    }
    if (args.value(0) == QLatin1String("day") && args.size() >= 6) {
        return benchDay(args.mid(1));
    }
    std::fprintf(stderr, "usage: bench_desk edit | scan URL CA USER PASSWORD BARCODE KEY_GAP_MS\n");
    return 2;
}
