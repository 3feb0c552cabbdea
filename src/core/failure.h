#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace orvel {

// Every failure the server connection raises; what() is the text the notices show.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The server answered with a status other than 200.
class StatusFailure : public Failure {
public:
    explicit StatusFailure(const QString& message, int status = 0)
        : Failure(QStringLiteral("Exception: ") + message), m_message(message), m_status(status) {}
    const QString& message() const { return m_message; }
    int status() const { return m_status; }

private:
    QString m_message;
    int m_status;
};

// No answer: connection, name resolution, TLS, connection closed early.
class TransportFailure : public Failure {
public:
    // Whether the request may have reached the server: false only where it surely did not
    // (nobody took the connection, the name did not resolve, the TLS handshake failed).
    explicit TransportFailure(const QString& text, bool mayHaveArrived = true)
        : Failure(text), m_mayHaveArrived(mayHaveArrived) {}
    bool mayHaveArrived() const { return m_mayHaveArrived; }

private:
    bool m_mayHaveArrived;
};

// The body is not valid JSON or not valid under its encoding.
class FormatFailure : public Failure {
public:
    using Failure::Failure;
};

// The JSON is valid but not of the expected shape.
class TypeFailure : public Failure {
public:
    using Failure::Failure;
};

// The text a notice shows for any exception.
QString failureText(const std::exception& e);

} // namespace orvel
