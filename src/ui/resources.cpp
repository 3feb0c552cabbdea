#include "ui/resources.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <future>
#include <mutex>

static void initAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace orvel {

void initResources() {
    static const bool done = [] {
        initAssets();
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString kLogo = QStringLiteral(":/images/logo.png");

std::mutex g_logoMutex;
std::future<QImage> g_logo;

} // namespace

void preloadLogo() {
    initResources();
    const std::lock_guard lock(g_logoMutex);
    if (!g_logo.valid()) {
        g_logo = std::async(std::launch::async, [] { return QImage(kLogo); });
    }
}

QImage logoImage(const QString& path) {
    if (path == kLogo) {
        std::unique_lock lock(g_logoMutex);
        if (g_logo.valid()) {
            std::future<QImage> f = std::move(g_logo);
            lock.unlock();
            return f.get();
        }
    }
    initResources();
    return QImage(path);
}

} // namespace orvel
