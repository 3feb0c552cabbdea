#pragma once

#include "services/till_sender.h"
#include "ui/app_context.h"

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
    // Says what became of a sale from the journal that no screen was waiting for.
    void announce(qint64 id, const TillSender::Outcome& outcome);
    const AppContext& context() const { return m_context; }

private:
    MainWindow* m_window;
    std::unique_ptr<QThreadPool> m_work;
    std::unique_ptr<TillJournal> m_journal;
    TillSender* m_sender = nullptr;
    std::unique_ptr<ProductCache> m_cache;
    QString m_journalNotice;
    AppContext m_context;
};

} // namespace orvel
