#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace orvel {

// How to reach the back office. Screens get a copy; tests build their own.
struct ApiSettings {
    QUrl baseUrl;                          // https root ending in "/api", no trailing slash
    QString defaultCompanyName;            // shown when the server or the store names none
    QList<QSslCertificate> extraCaCerts;   // a private CA trusted besides the system ones

    // The values baked in at build time.
    static ApiSettings fromBuild();
    // Reads PEM certificates; empty when the file is missing or holds none.
    static QList<QSslCertificate> loadCaFile(const QString& path);
};

} // namespace orvel
