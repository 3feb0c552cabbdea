#include "services/api_settings.h"

#include "build_config.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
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

QList<QSslCertificate> ApiSettings::extraCaCerts() const {
    if (extraCaFile.isEmpty()) {
        return {};
    }
    // Only the user-interface thread makes requests.
    static QHash<QString, QList<QSslCertificate>> cache;
    auto it = cache.find(extraCaFile);
    if (it == cache.end()) {
        QList<QSslCertificate> certs;
        QFile f(extraCaFile);
        if (f.open(QIODevice::ReadOnly)) {
            certs = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
        }
        it = cache.insert(extraCaFile, certs);
    }
    return *it;
}

namespace {

QFuture<QList<QSslCertificate>> systemCas() {
    static const QFuture<QList<QSslCertificate>> read =
        QtConcurrent::run([] { return QSslConfiguration::systemCaCertificates(); });
    return read;
}

} // namespace

void ApiSettings::preloadTrust() const {
    if (!extraCaFile.isEmpty()) {
        systemCas();
    }
}

QCoro::Task<QSslConfiguration> ApiSettings::tlsConfiguration() const {
    static QHash<QString, QSslConfiguration> cache;
    if (auto it = cache.constFind(extraCaFile); it != cache.cend()) {
        co_return *it;
    }
    // Taken before the wait: the settings this was called on may be gone after it.
    const QString file = extraCaFile;
    const QList<QSslCertificate> extra = extraCaCerts();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extra.isEmpty()) {
        // Adding certificates to the defaults turns off the system store's loading on
        // demand, so the system's own are listed too.
        const QList<QSslCertificate> system = co_await systemCas();
        tls.setCaCertificates(system + extra);
    }
    cache.insert(file, tls);
    co_return tls;
}

} // namespace orvel
