#include "core/keyboard_layout.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace orvel {

namespace {

// The Russian (ЙЦУКЕН) layout's characters, then the Kyrgyz layout's own letters on its
// minus, equals and backslash keys, and what the same key gives on the US layout. Digits and
// most shifted digits are the same on all and need no entry.
constexpr char16_t kCyrillic[] = u"йцукенгшщзхъфывапролджэячсмитьбюё"
                                 u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ"
                                 u"өңүӨҢҮ"
                                 u".,\"№;:?/";
constexpr char kUs[] = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`"
                       "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~"
                       "-=\\_+|"
                       "/?@#$^&|";
static_assert(std::size(kCyrillic) == std::size(kUs));
constexpr int kLetters = 72; // the Cyrillic part of the table: only these tell the layout

const QHash<QChar, QChar>& table() {
    static const QHash<QChar, QChar> t = [] {
        QHash<QChar, QChar> h;
        for (std::size_t i = 0; i + 1 < std::size(kUs); ++i) {
            h.insert(QChar(kCyrillic[i]), QChar::fromLatin1(kUs[i]));
        }
        return h;
    }();
    return t;
}

bool isLayoutLetter(QChar c) {
    return QStringView(kCyrillic, kLetters).contains(c);
}

} // namespace

QString codeFromCyrillicLayout(const QString& run) {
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
