#include "screens/pos/scan_catcher.h"

#include "core/keyboard_layout.h"
#include "ui/overlay_host.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace orvel {

namespace {

qint64 steadyMs() {
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

} // namespace

ScanCatcher::ScanCatcher(QWidget* scope, QWidget* except, std::function<void(const QString&)> scanned)
    : QObject(scope), m_scope(scope), m_except(except), m_scanned(std::move(scanned)), m_clock(steadyMs) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ScanCatcher::timedOut);
    // Keys go to whichever widget has the focus; one filter sees them all.
    qApp->installEventFilter(this);
}

ScanCatcher::~ScanCatcher() {
    qApp->removeEventFilter(this);
}

void ScanCatcher::watchDialog(OverlayDialog* dialog) {
    std::erase_if(m_dialogs, [](const QPointer<OverlayDialog>& d) { return d.isNull(); });
    m_dialogs.emplace_back(dialog);
}

OverlayDialog* ScanCatcher::dialogOf(const QWidget* w) const {
    for (const QPointer<OverlayDialog>& d : m_dialogs) {
        if (d && d->isVisible() && (d == w || d->isAncestorOf(w))) {
            return d;
        }
    }
    return nullptr;
}

bool ScanCatcher::watches(QObject* receiver) const {
    auto* w = qobject_cast<QWidget*>(receiver);
    if (!w || !m_scope || !m_scope->isVisible()) {
        return false;
    }
    return (w != m_except && m_scope->isAncestorOf(w)) || dialogOf(w);
}

ScanCatcher::Moment ScanCatcher::momentOf(const QKeyEvent* key) const {
    return {key->timestamp(), m_clock()};
}

qint64 ScanCatcher::gapBetween(const Moment& from, const Moment& next) {
    // A stamp running backwards (another device's clock, a wrapped counter) proves nothing.
    if (next.stamp != 0 && from.stamp != 0 && next.stamp >= from.stamp) {
        return qint64(next.stamp - from.stamp);
    }
    return next.handled - from.handled;
}

bool ScanCatcher::searchKey(const QKeyEvent* key) {
    if (isShift(key)) {
        return false;
    }
    const Moment now = momentOf(key);
    const bool close = !m_searchRun.isEmpty() && gapBetween(m_searchLast, now) <= kMaxGapMs;
    if (isEnter(key)) {
        const QString run = std::exchange(m_searchRun, QString());
        const QString text = m_except->property("text").toString();
        if (close && run.size() >= kMinLength && text.endsWith(run)) {
            // A scan after a query left in the field: the code alone is searched. So is a
            // code that came in through a Cyrillic layout, as the keys it pressed.
            const QString code = codeFromCyrillicLayout(run);
            if (text != run || code != run) {
                m_scanned(code);
                return true;
            }
        }
        return false;
    }
    if (holds(key)) {
        if (!close) {
            m_searchRun.clear();
        }
        m_searchRun += key->text();
        m_searchLast = now;
    } else {
        m_searchRun.clear();
    }
    return false;
}

bool ScanCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (m_replaying) {
        return false;
    }
    // What was typed reaches its field before anything that may act on it: a click, or a
    // shortcut such as the one that pays (it is matched before its key is delivered).
    // Enter is the end of a scan: it decides below.
    if (!m_held.empty()) {
        const auto* offered =
            event->type() == QEvent::ShortcutOverride ? static_cast<QKeyEvent*>(event) : nullptr;
        const bool shortcut = offered && !holds(offered) && !isEnter(offered) && !isShift(offered);
        if (shortcut || event->type() == QEvent::MouseButtonPress) {
            release();
        }
    }
    if (event->type() == QEvent::KeyPress && watched == m_except && m_except && m_scope &&
        m_scope->isVisible()) {
        // Keys held for a field the focus has left were pressed before this one.
        if (!m_held.empty()) {
            release();
        }
        return searchKey(static_cast<QKeyEvent*>(event));
    }
    // A key's release waits behind its press: a button acts on the release, and one that
    // came first would leave the press with nothing to finish it.
    if (event->type() == QEvent::KeyRelease && !m_held.empty() && watched == m_target) {
        const auto* key = static_cast<QKeyEvent*>(event);
        m_held.push_back(
            {QEvent::KeyRelease, key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
        return true;
    }
    if (event->type() != QEvent::KeyPress || !watches(watched)) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (isShift(key)) {
        return false;
    }
    auto* target = static_cast<QWidget*>(watched);
    const Moment now = momentOf(key);
    if (!m_held.empty() && (target != m_target || gapTo(now) > kMaxGapMs)) {
        release();
    }
    if (isEnter(key)) {
        if (heldPresses() >= kMinLength && gapTo(now) <= kMaxGapMs) {
            QString code;
            for (const Key& k : m_held) {
                if (k.type == QEvent::KeyPress) {
                    code += k.text;
                }
            }
            m_held.clear();
            m_timer.stop();
            // The receipt of the last sale, say: the next customer's first item ends it.
            if (OverlayDialog* d = m_target ? dialogOf(m_target) : nullptr) {
                d->close();
            }
            m_scanned(codeFromCyrillicLayout(code));
            return true;
        }
        release();
        return false;
    }
    if (!holds(key)) {
        release();
        return false;
    }
    m_target = target;
    m_held.push_back({QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
    m_last = now;
    m_retried = false;
    m_timer.start(kMaxGapMs);
    return true;
}

void ScanCatcher::timedOut() {
    // A time-out long overdue means this thread was busy, and the rest of a burst may be
    // waiting behind it: let the waiting keys in once before judging the run as typed.
    if (!m_retried && m_clock() - m_last.handled > 2 * kMaxGapMs) {
        m_retried = true;
        m_timer.start(0);
        return;
    }
    release();
}

bool ScanCatcher::isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool ScanCatcher::isShift(const QKeyEvent* key) {
    return key->key() == Qt::Key_Shift;
}

bool ScanCatcher::holds(const QKeyEvent* key) {
    return typesText(key);
}

void ScanCatcher::release() {
    m_timer.stop();
    std::vector<Key> held;
    held.swap(m_held);
    if (!m_target) {
        return;
    }
    m_replaying = true;
    for (const Key& k : held) {
        QKeyEvent replayed(k.type, k.key, k.modifiers, k.text, k.autoRepeat);
        QCoreApplication::sendEvent(m_target, &replayed);
        if (!m_target) {
            break;
        }
    }
    m_replaying = false;
}

int ScanCatcher::heldPresses() const {
    return int(
        std::count_if(m_held.begin(), m_held.end(), [](const Key& k) { return k.type == QEvent::KeyPress; }));
}

} // namespace orvel
