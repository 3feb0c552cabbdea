/*
 * Turns the bytes of a server's answer into a JSON object or throws. Decoding, depth, syntax and
 * type are checked in that order, each on what the step before let through; the first three fail
 * as FormatFailure, the last as TypeFailure.
 */
#include "core/answer.h"

#include "core/failure.h"
#include "core/json_nesting.h"

namespace orvel {

Json parseAnswer(const QByteArray& body, BodyCharset charset) {
    const auto text = decodeBody(body, charset);
    if (!text) {
        throw FormatFailure(
            QStringLiteral("FormatException: the server's answer is not valid text in its encoding"));
    }
    const std::string utf8 = text->toStdString();
    // Measured on the text, before any value is built from it. Exactly kAnswerDeepest levels still
    // pass.
    if (jsonNesting(utf8, kAnswerDeepest) > kAnswerDeepest) {
        throw FormatFailure(
            QStringLiteral("FormatException: the server's answer is nested deeper than %1 levels")
                .arg(kAnswerDeepest));
    }
    Json value;
    try {
        value = Json::parse(utf8);
    } catch (const Json::parse_error& e) {
        // parse_error derives from Json::exception, so its handler must stand first, or bad syntax
        // would be reported as a value out of range.
        throw FormatFailure(QStringLiteral("FormatException: the server's answer is not valid JSON (") +
                            QString::fromUtf8(e.what()) + QLatin1Char(')'));
    } catch (const Json::exception& e) {
        // A number beyond a double's range, such as 1e400.
        throw FormatFailure(
            QStringLiteral("FormatException: the server's answer holds a value out of range (") +
            QString::fromUtf8(e.what()) + QLatin1Char(')'));
    }
    // Valid JSON can still be the wrong kind: [] ends here as "a JSON array, not an object", while
    // an empty body has already failed in the parser.
    if (!value.is_object()) {
        throw TypeFailure(QStringLiteral("TypeError: the server's answer is a JSON ") +
                          QString::fromUtf8(value.type_name()) + QStringLiteral(", not an object"));
    }
    return value;
}

} // namespace orvel
