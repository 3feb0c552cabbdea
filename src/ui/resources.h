#pragma once

#include <QImage>
#include <QString>

namespace orvel {

// Registers the bundled images and fonts; a static library's resources are
// not registered by themselves. Safe to call more than once.
void initResources();

// Starts decoding the logo on a worker thread, so that the first screen does
// not wait for the image readers to be found and the file decoded.
void preloadLogo();

// The logo image: the preloaded one when there is one, else read now.
QImage logoImage(const QString& path);

} // namespace orvel
