#include "core/keyboard_layout.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace orvel {

namespace {

// The Russian (ЙЦУКЕН) layout's characters, and what the same key gives on the US layout.
// Digits, '-', '=', '\' and most shifted digits are the same on both and need no entry.
constexpr char16_t kRussian[] = u"йцукенгшщзхъфывапролджэячсмитьбюё"
                                u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ"
                                u".,\"№;:?/";
constexpr char kUs[] = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`"
                       "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~"
                       "/?@#$^&|";
static_assert(std::size(kRussian) == std::size(kUs));
constexpr int kLetters = 66; // the Cyrillic part of the table: only these tell the layout

const QHash<QChar, QChar>& table() {
    static const QHash<QChar, QChar> t = [] {
        QHash<QChar, QChar> h;
        for (std::size_t i = 0; i + 1 < std::size(kUs); ++i) {
            h.insert(QChar(kRussian[i]), QChar::fromLatin1(kUs[i]));
        }
        return h;
    }();
    return t;
}

bool isLayoutLetter(QChar c) {
    return QStringView(kRussian, kLetters).contains(c);
}

} // namespace

QString codeFromRussianLayout(const QString& run) {
    if (std::none_of(run.begin(), run.end(), isLayoutLetter)) {
        return run;
    }
    QString out;
    out.reserve(run.size());
    for (const QChar c : run) {
        out += table().value(c, c);
    }
    return out;
}

} // namespace orvel
