/*
 * Holds the sign-in token and two remembered names. The token goes through asynchronous keychain
 * jobs, with a file in the fallback folder when those fail, and is then answered from memory. Once
 * a job shows that the keychain backend does not work, the flag stays set and later calls go
 * straight to the file. Calls can overlap while a job runs, so writes and removals advance a
 * generation counter that keeps a slower read from overwriting what they remembered. The names are
 * read from the settings on each call and need no waiting.
 */
#include "services/session_store.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace orvel {

namespace {

const QString kTokenKey = QStringLiteral("auth_token");
const QString kCompanyKey = QStringLiteral("company_name");
const QString kUserKey = QStringLiteral("user_name");

// Only these errors mean the store itself is unusable. Others, such as a missing entry, leave it
// in use for the next call.
bool isBackendFailure(QKeychain::Error e) {
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError;
}

// Runs a keychain job to completion; starts it only after the wait is armed.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job* job) {
    // The caller owns the job and reads its result after it has finished, so the job must not
    // delete itself.
    job->setAutoDelete(false);
    QTimer::singleShot(0, job, &QKeychain::Job::start);
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

std::unique_ptr<QSettings> openSettings(const QString& file) {
    if (file.isEmpty()) {
        return std::make_unique<QSettings>(QStringLiteral("Orvel"), QStringLiteral("Orvel Cashier"));
    }
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace

SessionStoreOptions SessionStoreOptions::forApp() {
    SessionStoreOptions o;
    o.fallbackDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return o;
}

SessionStore::SessionStore(SessionStoreOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    // Switching the keychain off is treated as having already found it unreachable.
    m_keychainUnavailable = !m_options.useKeychain;
}

QString SessionStore::tokenFilePath() const {
    return QDir(m_options.fallbackDir).filePath(QStringLiteral("session-token"));
}

std::optional<QString> SessionStore::readTokenFile() const {
    QFile f(tokenFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(f.readAll());
}

void SessionStore::writeTokenFile(const QString& token) const {
    QDir().mkpath(m_options.fallbackDir);
    QSaveFile f(tokenFilePath());
    if (!f.open(QIODevice::WriteOnly)) {
        return;
    }
    // Owner-only before a single byte of the secret is written.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(token.toUtf8());
    // The text goes to a temporary file that replaces the old one only here, so an interrupted
    // write leaves the earlier token whole.
    f.commit();
}

void SessionStore::removeTokenFile() const {
    QFile::remove(tokenFilePath());
}

QCoro::Task<std::optional<QString>> SessionStore::readToken() {
    if (m_known) {
        // A copy: the task's promise moves from what it is given.
        std::optional<QString> known = *m_known;
        co_return known;
    }
    // The store may be destroyed while the job runs; after the wait, no member may be touched
    // before this pointer is checked.
    QPointer<SessionStore> self = this;
    // If the read starts at generation 3 and writeToken() makes it 4 meanwhile, the read still
    // returns what it found but does not remember it.
    const quint64 generation = m_generation;
    std::optional<QString> token;
    bool read = false;
    if (!m_keychainUnavailable) {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_options.keychainService);
        job->setKey(kTokenKey);
        const auto err = co_await runJob(job.get());
        if (!self) {
            co_return std::nullopt;
        }
        if (err == QKeychain::NoError) {
            token = job->textData();
            read = true;
        } else if (isBackendFailure(err)) {
            m_keychainUnavailable = true;
        }
    }
    if (!read) {
        // Reached after any keychain error, a missing entry included, since an earlier write may
        // have gone to the file.
        token = readTokenFile();
    }
    // A write or removal while this read waited is newer than what it found.
    if (generation == m_generation) {
        m_known = token;
    }
    co_return token;
}

QCoro::Task<> SessionStore::writeToken(QString token) {
    ++m_generation;
    // Remembered before the wait, so a readToken() made meanwhile already gets the new token.
    m_known = token;
    QPointer<SessionStore> self = this;
    if (!m_keychainUnavailable) {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(m_options.keychainService);
        job->setKey(kTokenKey);
        job->setTextData(token);
        const auto err = co_await runJob(job.get());
        if (!self) {
            co_return;
        }
        if (err == QKeychain::NoError) {
            // The keychain now holds the token, so an older copy must not stay behind for a later
            // fallback read.
            removeTokenFile();
            co_return;
        }
        if (isBackendFailure(err)) {
            m_keychainUnavailable = true;
        }
    }
    writeTokenFile(token);
}

QCoro::Task<> SessionStore::removeToken() {
    ++m_generation;
    // Known to be absent: the outer optional is set and the inner one empty. An empty outer one
    // would mean not read yet and send the next read to the store.
    m_known = std::optional<QString>();
    QPointer<SessionStore> self = this;
    // Done before the wait, so the file is gone even if the store is destroyed during the job.
    removeTokenFile();
    if (!m_keychainUnavailable) {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_options.keychainService);
        job->setKey(kTokenKey);
        const auto err = co_await runJob(job.get());
        if (self && isBackendFailure(err)) {
            m_keychainUnavailable = true;
        }
    }
}

std::optional<QString> SessionStore::companyName() const {
    auto s = openSettings(m_options.settingsFile);
    const QVariant v = s->value(kCompanyKey);
    // A name never saved gives no value, while one saved as empty gives an empty string.
    if (!v.isValid()) {
        return std::nullopt;
    }
    return v.toString();
}

void SessionStore::setCompanyName(const QString& name) {
    auto s = openSettings(m_options.settingsFile);
    s->setValue(kCompanyKey, name);
    s->sync();
}

QString SessionStore::userName() const {
    return openSettings(m_options.settingsFile)->value(kUserKey).toString();
}

void SessionStore::setUserName(const QString& name) {
    auto s = openSettings(m_options.settingsFile);
    s->setValue(kUserKey, name);
    s->sync();
}

} // namespace orvel
