#include "services/api_settings.h"

#include "build_config.h"

#include <QFile>

namespace orvel {

ApiSettings ApiSettings::fromBuild()
{
    ApiSettings s;
    s.baseUrl = QUrl(QString::fromUtf8(ORVEL_BUILD_BASE_URL), QUrl::StrictMode);
    s.defaultCompanyName = QString::fromUtf8(ORVEL_BUILD_DEFAULT_COMPANY_NAME);
    const QString ca = QString::fromUtf8(ORVEL_BUILD_EXTRA_CA_CERT);
    if (!ca.isEmpty()) {
        s.extraCaCerts = loadCaFile(ca);
    }
    return s;
}

QList<QSslCertificate> ApiSettings::loadCaFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QSslCertificate::fromData(f.readAll(), QSsl::Pem);
}

} // namespace orvel
