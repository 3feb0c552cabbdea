#include "ui/resources.h"

#include <QImage>
#include <QImageReader>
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

// A PNG read by Qt's own reader. Left to find the format itself, Qt first asks every image
// plugin on the system whether it reads PNG, loading each (and the SVG module) on the way
// to the first frame.
QImage readPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

std::mutex g_logoMutex;
std::future<QImage> g_logo;

} // namespace

void preloadLogo() {
    initResources();
    const std::lock_guard lock(g_logoMutex);
    if (!g_logo.valid()) {
        g_logo = std::async(std::launch::async, [] { return readPng(kLogo); });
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
    return path.endsWith(QLatin1String(".png")) ? readPng(path) : QImage(path);
}

} // namespace orvel
