#pragma once

#include "fixtures.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace orvel::testing {

// The demo back office as a real process on loopback, seeded in a throwaway folder.
struct BackofficeProcess {
    QTemporaryDir dir;
    QProcess process;
    QString baseUrl;
    QString user = QStringLiteral("kassir");
    QString password = QStringLiteral("e2e-pass-словo");
    int port = 0; // 0: any free one, kept from then on so that a restart is found at the same URL

    bool start(int history = 0, QStringList extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVEL_DEMO_USER"), user);
        env.insert(QStringLiteral("ORVEL_DEMO_PASSWORD"), password);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(ORVEL_BACKOFFICE_EXE),
                      QStringList{QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--port"),
                                  QString::number(port), QStringLiteral("--seed"),
                                  QStringLiteral("--history"), QString::number(history)} +
                          extra);
        QString out;
        const bool ok = QTest::qWaitFor(
            [&] {
                out += QString::fromUtf8(process.readAllStandardOutput());
                return out.contains(QLatin1String("listening")) || process.state() == QProcess::NotRunning;
            },
            30000);
        const auto m = QRegularExpression(QStringLiteral("listening (https://\\S+/api)")).match(out);
        if (!ok || !m.hasMatch()) {
            return false;
        }
        baseUrl = m.captured(1);
        port = QUrl(baseUrl).port();
        return true;
    }

    // As a power cut would: no goodbye to anyone connected.
    void stop() {
        process.kill();
        process.waitForFinished(5000);
    }

    ApiSettings settings() const {
        ApiSettings s;
        s.baseUrl = QUrl(baseUrl, QUrl::StrictMode);
        s.defaultCompanyName = QStringLiteral("Демо");
        s.extraCaFile = dir.filePath(QStringLiteral("ca.pem"));
        return s;
    }

    ~BackofficeProcess() {
        process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace orvel::testing
