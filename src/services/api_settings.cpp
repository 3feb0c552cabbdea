#include "services/api_settings.h"

#include "build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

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

QSslConfiguration ApiSettings::tlsConfiguration() const {
    // Only the user-interface thread makes requests.
    static QHash<QString, QSslConfiguration> cache;
    auto it = cache.constFind(extraCaFile);
    if (it == cache.cend()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Added from its file, the private CA leaves Qt looking up the system's roots on
        // demand. Added as a list it would replace that, and every call's TLS context would
        // have to load all the system's roots.
        if (!extraCaFile.isEmpty()) {
            tls.addCaCertificates(extraCaFile);
        }
        it = cache.insert(extraCaFile, tls);
    }
    return *it;
}

} // namespace orvel
