#include "services/api_settings.h"

#include "build_config.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

namespace orvel {

ApiSettings ApiSettings::fromBuild() {
    ApiSettings s;
    s.baseUrl = QUrl(QString::fromUtf8(ORVEL_BUILD_BASE_URL), QUrl::StrictMode);
    s.defaultCompanyName = QString::fromUtf8(ORVEL_BUILD_DEFAULT_COMPANY_NAME);
    s.extraCaFile = QString::fromUtf8(ORVEL_BUILD_EXTRA_CA_CERT);
    // A relative path is the CA shipped beside the program (the Windows installer puts it
    // wherever the shop installs), never one in the working directory.
    if (!s.extraCaFile.isEmpty() && QDir::isRelativePath(s.extraCaFile) && QCoreApplication::instance()) {
        s.extraCaFile = QDir(QCoreApplication::applicationDirPath()).filePath(s.extraCaFile);
    }
    s.transferTimeoutMs = ORVEL_BUILD_TRANSFER_TIMEOUT_MS;
    s.offlineSales = ORVEL_OFFLINE_SALES != 0;
    s.journalKeepDays = ORVEL_BUILD_JOURNAL_KEEP_DAYS;
    return s;
}

namespace {

// Qt sets up its TLS backend on first use (on Windows it reads the system's store with it),
// which takes longer than several frames: so it is done once, on a worker.
QFuture<QSslConfiguration> tlsDefaults() {
    static const QFuture<QSslConfiguration> ready =
        QtConcurrent::run([] { return QSslConfiguration::defaultConfiguration(); });
    return ready;
}

} // namespace

void ApiSettings::preloadTrust() {
    tlsDefaults();
}

QCoro::Task<QSslConfiguration> ApiSettings::tlsConfiguration() const {
    // Only the user-interface thread makes requests.
    static QHash<QString, QSslConfiguration> cache;
    if (auto it = cache.constFind(extraCaFile); it != cache.cend()) {
        co_return *it;
    }
    // Taken before the wait: the settings this was called on may be gone after it.
    const QString file = extraCaFile;
    QSslConfiguration tls = co_await tlsDefaults();
    // Added from its file, the private CA leaves Qt looking up the system's roots on demand.
    // Added as a list it would replace that, and every call's TLS context would have to
    // load all the system's roots.
    if (!file.isEmpty()) {
        tls.addCaCertificates(file);
    }
    cache.insert(file, tls);
    co_return tls;
}

} // namespace orvel
