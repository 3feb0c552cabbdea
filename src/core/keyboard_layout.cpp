#include "core/keyboard_layout.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace orvel {

namespace {

// The letters of the Russian (ЙЦУКЕН) layout, then the Kyrgyz layout's own on its minus,
// equals and backslash keys; then the marks where the Russian layout differs from the US one.
// Each comes with what the same key gives on the US layout. Digits and most shifted digits are
// the same on all and need no entry. Only a letter tells that a run came through the layout.
constexpr char16_t kLetters[] = u"йцукенгшщзхъфывапролджэячсмитьбюё"
                                u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ"
                                u"өңүӨҢҮ";
constexpr char kLetterKeys[] = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`"
                               "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~"
                               "-=\\_+|";
constexpr char16_t kMarks[] = u".,\"№;:?/";
constexpr char kMarkKeys[] = "/?@#$^&|";
static_assert(std::size(kLetters) == std::size(kLetterKeys));
static_assert(std::size(kMarks) == std::size(kMarkKeys));

const QHash<QChar, QChar>& table() {
    static const QHash<QChar, QChar> t = [] {
        QHash<QChar, QChar> h;
        for (std::size_t i = 0; i + 1 < std::size(kLetters); ++i) {
            h.insert(QChar(kLetters[i]), QChar::fromLatin1(kLetterKeys[i]));
        }
        for (std::size_t i = 0; i + 1 < std::size(kMarks); ++i) {
            h.insert(QChar(kMarks[i]), QChar::fromLatin1(kMarkKeys[i]));
        }
        return h;
    }();
    return t;
}

bool isLayoutLetter(QChar c) {
    return QStringView(kLetters).contains(c);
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
