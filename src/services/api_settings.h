#pragma once

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

namespace orvel {

// How to reach the back office. Screens get a copy; tests build their own.
struct ApiSettings {
    QUrl baseUrl;                  // https root ending in "/api", no trailing slash
    QString defaultCompanyName;    // shown when the server or the store names none
    QString extraCaFile;           // PEM file of a private CA trusted besides the system ones
    int transferTimeoutMs = 30000; // a call that receives nothing for this long fails
    // An answer kept whole in memory (all but the streamed sales list) that grows past this
    // fails the call, rather than take all the memory a broken or hostile server would fill.
    qsizetype answerMaxBytes = qsizetype(64) * 1024 * 1024;
    // The desk may book a sale in the till journal when the server cannot be reached, and
    // finds goods in the records the server sent before.
    bool offlineSales = false;
    int journalKeepDays = 30; // delivered sales older than this leave the journal

    // The values baked in at build time.
    static ApiSettings fromBuild();
    // The TLS settings of a call: the system's defaults, and the CA of extraCaFile. The
    // first waits for Qt's TLS set-up on a worker, without holding up the screen.
    QCoro::Task<QSslConfiguration> tlsConfiguration() const;
    // Starts that set-up ahead of the first call.
    static void preloadTrust();
};

} // namespace orvel
