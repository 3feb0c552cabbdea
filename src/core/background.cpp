#include "core/background.h"

#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace orvel {

namespace {

struct Pool : QThreadPool {
    Pool() {
        setMaxThreadCount(4);
        // Honoured where threads have priorities of their own (Windows, macOS).
        setThreadPriority(QThread::LowPriority);
    }
};

Q_GLOBAL_STATIC(Pool, pool)

void lowerThisThread() {
#ifdef Q_OS_LINUX
    // Qt's priorities do not reach ordinary Linux threads; a thread's nice value does.
    static thread_local const bool lowered = setpriority(PRIO_PROCESS, id_t(gettid()), 10) == 0;
    Q_UNUSED(lowered);
#endif
}

} // namespace

void runInBackground(std::function<void()> work) {
    pool()->start([work = std::move(work)] {
        lowerThisThread();
        work();
    });
}

} // namespace orvel
