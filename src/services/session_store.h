#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace orvel {

struct SessionStoreOptions {
    QString keychainService = QStringLiteral("Orvel Cashier");
    bool useKeychain = true;
    // Folder of the owner-only token file used where no credential store is reachable.
    QString fallbackDir;
    // INI file for the company name; empty uses the platform's settings store.
    QString settingsFile;

    static SessionStoreOptions forApp();
};

// The signed-in session: the token in the OS credential store (or an owner-only
// file where none is reachable) and the company name in the settings store.
class SessionStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionStore)
public:
    explicit SessionStore(SessionStoreOptions options, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<> writeToken(QString token);
    QCoro::Task<> removeToken();

    std::optional<QString> companyName() const;
    void setCompanyName(const QString& name);
    // Who signed in last; empty before anyone has.
    QString userName() const;
    void setUserName(const QString& name);

    // The per-user data folder: the token file's, and the till journal's.
    const QString& dataDir() const { return m_options.fallbackDir; }

    // True once the credential store has been found unreachable and the file is used.
    bool usingFileFallback() const { return m_keychainUnavailable; }

private:
    QString tokenFilePath() const;
    std::optional<QString> readTokenFile() const;
    void writeTokenFile(const QString& token) const;
    void removeTokenFile() const;

    SessionStoreOptions m_options;
    bool m_keychainUnavailable = false;
    // What the store holds, once known: every server call needs the token, and a
    // credential-store read is a round trip to another process.
    std::optional<std::optional<QString>> m_known;
    quint64 m_generation = 0;
};

} // namespace orvel
