#pragma once

#include "services/till_sender.h"
#include "ui/app_context.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>

namespace orvel {

class MainWindow;
class TillJournal;
class ProductCache;

// The application object: title, theme, route table and initial route.
class MyApp final {
public:
    static inline const QString kTitle = QStringLiteral("Orvel Кассир");
    static inline const QString kInitialRoute = QStringLiteral("/login");

    MyApp(MainWindow* window, ApiSettings settings, std::shared_ptr<SessionStore> store);
    ~MyApp();
    MyApp(const MyApp&) = delete;
    MyApp& operator=(const MyApp&) = delete;

    // Registers the routes and opens the initial route.
    void start();
    // What screens are given. The till journal is opened off the user-interface thread once the
    // first frame is up (the sign-in screen needs none of it); this waits for it if need be.
    const AppContext& context();
    const ApiSettings& settings() const { return m_context.settings; }
    // Says what became of a sale from the journal that no screen was waiting for.
    void announce(qint64 id, const TillSender::Outcome& outcome);

    // The till journal's files, opened together.
    struct Till {
        std::unique_ptr<TillJournal> journal;
        std::unique_ptr<ProductCache> cache;
        QString notice;
    };

private:
    void openTill();
    void adoptTill();

    MainWindow* m_window;
    std::unique_ptr<QThreadPool> m_work;
    std::unique_ptr<QObject> m_firstFrame;
    QFuture<std::shared_ptr<Till>> m_opening;
    std::shared_ptr<Till> m_till;
    TillSender* m_sender = nullptr;
    AppContext m_context;
};

} // namespace orvel
