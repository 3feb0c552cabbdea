// The till journal's reader: a whole journal file (damaged, truncated, or written by an older
// build), an open cart's snapshot, and a kept sale's body and answer as the list reads them.
// The first byte picks which; the rest is the input.
#include "core/cart.h"
#include "core/journal_records.h"
#include "services/till_journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace orvel;

namespace {

void readSnapshot(const QByteArray& bytes) {
    const Json saved = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    Cart cart = Cart::fromSnapshot(member(saved, "cart"));
    (void)cart.snapshot();
    (void)cart.items();
    (void)cart.total();
    if (!cart.isEmpty()) {
        cart.stepUp(0);
        cart.keepUnsent(cart.lines());
    }
}

void readFile(const QByteArray& bytes) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("till.journal"));
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) {
        QFile::remove(dir.filePath(f));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return;
    }
    file.close();
    TillJournal::Opened opened = TillJournal::open(path);
    if (!opened.journal) {
        return;
    }
    try {
        for (const TillJournal::Entry& e : opened.journal->entries()) {
            (void)summariseEntry(e.kind == TillJournal::Kind::Return, e.body, e.answer);
        }
        (void)opened.journal->waitingCount();
        if (const auto cart = opened.journal->cart()) {
            readSnapshot(*cart);
        }
    } catch (const std::exception&) {
        // A damaged page found late: the caller says so.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        readSnapshot(rest);
        break;
    case 1: {
        const qsizetype cut = rest.indexOf('\0');
        const QByteArray body = cut < 0 ? rest : rest.left(cut);
        const QByteArray answer = cut < 0 ? QByteArray() : rest.mid(cut + 1);
        (void)summariseEntry(false, body, answer);
        (void)summariseEntry(true, body, answer);
        break;
    }
    default:
        readFile(rest);
        break;
    }
    return 0;
}
