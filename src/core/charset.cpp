/*
 * Chooses the encoding of a response body from its Content-Type and decodes the body strictly.
 * charsetFor() gives an answer for any header, falling back on the media type and then on Latin-1.
 * decodeBody() then refuses bytes the chosen encoding does not allow, which cannot happen with
 * Latin-1.
 */
#include "core/charset.h"

#include <QList>
#include <QStringDecoder>

namespace orvel {

namespace {

bool nameIn(const QByteArray& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name.compare(n, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

BodyCharset charsetFor(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        const auto eq = p.indexOf('=');
        if (eq < 0) {
            continue;
        }
        if (p.left(eq).trimmed().toLower() == "charset") {
            QByteArray v = p.mid(eq + 1).trimmed();
            // The size test keeps a lone quote mark from counting as both the opening and the
            // closing one.
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
                v = v.mid(1, v.size() - 2);
            }
            charset = v;
            break;
        }
    }
    if (charset) {
        // The registered names and aliases of the three encodings.
        if (nameIn(*charset, {"utf-8", "utf8", "csUTF8"})) {
            return BodyCharset::Utf8;
        }
        if (nameIn(*charset, {"iso-8859-1", "iso_8859-1", "iso_8859-1:1987", "iso-ir-100", "latin1", "l1",
                              "ibm819", "cp819", "csisolatin1"})) {
            return BodyCharset::Latin1;
        }
        if (nameIn(*charset, {"us-ascii", "ascii", "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986",
                              "iso_646.irv:1991", "iso646-us", "us", "ibm367", "cp367", "csascii"})) {
            return BodyCharset::Ascii;
        }
        // An unknown or empty charset reads as Latin-1, even for application/json.
        return BodyCharset::Latin1;
    }
    if (mediaType == "application/json") {
        return BodyCharset::Utf8;
    }
    return BodyCharset::Latin1;
}

std::optional<QString> decodeBody(const QByteArray& body, BodyCharset charset) {
    switch (charset) {
    case BodyCharset::Latin1:
        return QString::fromLatin1(body);
    case BodyCharset::Ascii:
        for (char c : body) {
            // The cast matters where char is signed: 0xE9 would be -23 and pass as ASCII.
            if (static_cast<unsigned char>(c) > 0x7F) {
                return std::nullopt;
            }
        }
        return QString::fromLatin1(body);
    case BodyCharset::Utf8: {
        // Stateless makes a sequence cut off at the end an error instead of being held for a next
        // call.
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Decoding happens on conversion to QString, so the result must be stored as one before
        // hasError() is asked.
        QString s = dec.decode(body);
        if (dec.hasError()) {
            return std::nullopt;
        }
        return s;
    }
    }
    return std::nullopt;
}

} // namespace orvel
