#pragma once

namespace orvel {

// Registers the bundled images and fonts; a static library's resources are
// not registered by themselves. Safe to call more than once.
void initResources();

} // namespace orvel
