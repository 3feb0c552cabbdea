#pragma once

#include "services/api_settings.h"

#include <memory>

class QThreadPool;

namespace orvel {

class Navigator;
class NoticeHost;
class OverlayHost;
class SessionStore;
class TillJournal;
class TillSender;
class ProductCache;

// What every screen is given: the connection settings, the session store and
// the window's navigation, notices and dialogs.
struct AppContext {
    ApiSettings settings;
    std::shared_ptr<SessionStore> store;
    Navigator* navigator = nullptr;
    NoticeHost* notices = nullptr;
    OverlayHost* overlays = nullptr;
    // The application's pool for long work such as printing; none: such work runs in place.
    QThreadPool* work = nullptr;
    // The till's journal of the open cart; none: nothing is kept across a restart.
    TillJournal* journal = nullptr;
    // Delivers the journal's sales and returns; none without a journal.
    TillSender* sender = nullptr;
    // Goods and reference data as the server last sent them; only where the shop sells
    // while the server is away.
    ProductCache* cache = nullptr;
};

} // namespace orvel
