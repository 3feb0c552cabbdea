#pragma once

#include "services/api_service.h"
#include "services/session_store.h"
#include "test_server.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace orvel::testing {

// A session store in a temporary folder, never the user's real one.
inline std::shared_ptr<SessionStore> makeTempStore(const QTemporaryDir& dir) {
    SessionStoreOptions o;
    o.useKeychain = false;
    o.fallbackDir = dir.filePath(QStringLiteral("data"));
    o.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    return std::make_shared<SessionStore>(o);
}

inline ApiSettings settingsFor(const TestServer& server) {
    ApiSettings s;
    s.baseUrl = QUrl(server.baseUrl(), QUrl::StrictMode);
    s.defaultCompanyName = QStringLiteral("Демо-компания");
    s.extraCaFile = server.caFile();
    return s;
}

// Runs a task on the event loop until it ends; the value, or the exception's text.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::optional<QString> error;
};

template <typename T> Outcome<T> runTask(QCoro::Task<T> task, int timeoutMs = 20000) {
    // Shared, so a task that outlives a timed-out wait writes to live memory.
    auto out = std::make_shared<Outcome<T>>();
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o,
                      std::shared_ptr<bool> d) -> QCoro::Task<> {
        try {
            o->value = co_await t;
        } catch (const std::exception& e) {
            o->error = QString::fromUtf8(e.what());
        }
        *d = true;
    };
    auto w = wrapper(std::move(task), out, done);
    if (!QTest::qWaitFor([&] { return *done; }, timeoutMs)) {
        out->error = QStringLiteral("timed out");
    }
    return *out;
}

inline bool runVoid(QCoro::Task<> task, int timeoutMs = 20000) {
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
        co_await t;
        *d = true;
    };
    auto w = wrapper(std::move(task), done);
    return QTest::qWaitFor([&] { return *done; }, timeoutMs);
}

// For a call started by something the test has since closed: lets the server answer it and
// waits until the client has nothing in flight, so the caller has run on past its await;
// then the test checks that nothing changed.
inline bool lateAnswerCameBack(TestServer& server, const QByteArray& path) {
    server.release();
    return QTest::qWaitFor(
        [&] { return !server.requestsTo(path).empty() && ApiService::callsInFlight() == 0; }, 20000);
}

} // namespace orvel::testing
