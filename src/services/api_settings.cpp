#include "services/api_settings.h"

#include "build_config.h"

#include <QFile>
#include <QHash>

namespace orvel {

ApiSettings ApiSettings::fromBuild()
{
    ApiSettings s;
    s.baseUrl = QUrl(QString::fromUtf8(ORVEL_BUILD_BASE_URL), QUrl::StrictMode);
    s.defaultCompanyName = QString::fromUtf8(ORVEL_BUILD_DEFAULT_COMPANY_NAME);
    s.extraCaFile = QString::fromUtf8(ORVEL_BUILD_EXTRA_CA_CERT);
    return s;
}

QList<QSslCertificate> ApiSettings::extraCaCerts() const
{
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

QSslConfiguration ApiSettings::tlsConfiguration() const
{
    static QHash<QString, QSslConfiguration> cache;
    auto it = cache.find(extraCaFile);
    if (it == cache.end()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (const auto extra = extraCaCerts(); !extra.isEmpty()) {
            tls.addCaCertificates(extra);
        }
        it = cache.insert(extraCaFile, tls);
    }
    return *it;
}

} // namespace orvel
