// The till journal's writes on this machine's disk: one cart change and one sale record,
// each synced before it returns. Prints p50 and p99 over many writes.
#include "core/cart.h"
#include "services/till_journal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvel;

namespace {

void report(const char* what, std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    const auto at = [&](double q) { return double(ns[size_t(q * double(ns.size() - 1))]) / 1000.0; };
    std::printf("%-44s p50 %8.1f µs   p99 %8.1f µs   (n=%zu)\n", what, at(0.5), at(0.99), ns.size());
}

} // namespace

// A journal as a busy till leaves it: `count` delivered sales, each with its body and answer.
int fill(const QString& path, int count) {
    auto opened = TillJournal::open(path);
    if (!opened.journal) {
        return 1;
    }
    Cart cart;
    for (int i = 0; i < 5; ++i) {
        cart.add(Json{
            {"item_id", i}, {"variant_id", nullptr}, {"name", "Товар"}, {"price", 85.5}, {"stock", 1000}});
    }
    const QByteArray body =
        QByteArray::fromStdString(Json{{"items", cart.items()}, {"payment_status", "PAID"}}.dump());
    const QByteArray answer = QByteArray(R"({"receipt":{"sale_number":"S-000001","items":)") +
                              QByteArray::fromStdString(cart.items().dump()) + "}}";
    for (int i = 0; i < count; ++i) {
        const qint64 id = opened.journal->add(TillJournal::Kind::Sale, body, QString::number(i),
                                              QDateTime::currentDateTimeUtc(), QStringLiteral("kassir"));
        opened.journal->setState(id, TillJournal::State::Booked, answer);
    }
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("fill") && app.arguments().size() == 4) {
        return fill(app.arguments().at(2), app.arguments().at(3).toInt());
    }
    // On the disk the per-user data folder is on, not a memory file system.
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral(".bench-journal-XXXXXX")));
    auto opened = TillJournal::open(dir.filePath(QStringLiteral("till.journal")));
    if (!opened.journal) {
        std::printf("journal bench: %s\n", qPrintable(opened.notice));
        return 1;
    }
    TillJournal& j = *opened.journal;
    Cart cart;
    for (int i = 0; i < 20; ++i) {
        cart.add(Json{{"item_id", i},
                      {"variant_id", nullptr},
                      {"name", "Товар с довольно длинным названием"},
                      {"price", 85.5},
                      {"stock", 1000},
                      {"unit", "PCS"},
                      {"is_product", true}});
    }
    std::vector<qint64> cartNs, saleNs;
    QElapsedTimer t;
    QByteArray snapshot;
    for (int i = 0; i < 400; ++i) {
        // Each save differs from the last, as a cashier's changes do.
        cart.update(i % 20, CartField::Quantity, 1 + i % 7);
        snapshot = QByteArray::fromStdString(cart.snapshot().dump());
        t.start();
        j.saveCart(snapshot);
        cartNs.push_back(t.nsecsElapsed());
    }
    const QByteArray body = QByteArray::fromStdString(cart.items().dump());
    for (int i = 0; i < 400; ++i) {
        t.start();
        const qint64 id =
            j.add(TillJournal::Kind::Sale, body, QString::number(i), QDateTime::currentDateTimeUtc());
        j.setState(id, TillJournal::State::Booked, "{}");
        saleNs.push_back(t.nsecsElapsed());
    }
    std::printf("== Till journal: synced writes, cart of 20 lines (%lld bytes) ==\n",
                qlonglong(snapshot.size()));
    report("one cart change saved", cartNs);
    report("one sale recorded and marked booked", saleNs);
    return 0;
}
