#pragma once

#include "services/api_settings.h"

#include <memory>

namespace orvel {

class Navigator;
class NoticeHost;
class OverlayHost;
class SessionStore;

// What every screen is given: the connection settings, the session store and
// the window's navigation, notices and dialogs.
struct AppContext {
    ApiSettings settings;
    std::shared_ptr<SessionStore> store;
    Navigator* navigator = nullptr;
    NoticeHost* notices = nullptr;
    OverlayHost* overlays = nullptr;
};

} // namespace orvel
