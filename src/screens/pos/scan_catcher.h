#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace orvel {

// Takes a scanner's burst out of the desk's other fields. A character typed into one of them
// is held for a moment: a run that comes at scanner speed and ends with Enter is handed to
// `scanned` and the field never sees it; anything else reaches its field as typed, only that
// moment later.
class ScanCatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScanCatcher)
public:
    // Scanners send a character every few milliseconds; people, even with keys rolling over,
    // leave more than this between most keys, and never for a whole code.
    static constexpr int kMaxGapMs = 35;
    // Shorter runs are typed: no code the shop scans is this short.
    static constexpr int kMinLength = 4;

    // Watches the keys of `scope`'s widgets except `except` (the field scans belong in).
    ScanCatcher(QWidget* scope, QWidget* except, std::function<void(const QString&)> scanned);
    ~ScanCatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    bool watches(QObject* receiver) const;
    // A character a scanner sends: printable, without a command modifier.
    static bool holds(const QKeyEvent* key);
    // The end of a scan.
    static bool isEnter(const QKeyEvent* key);
    // What is held goes to its field, in order.
    void release();

    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_except;
    std::function<void(const QString&)> m_scanned;
    QPointer<QWidget> m_target;
    std::vector<Key> m_held;
    QElapsedTimer m_since; // since the last held character
    QTimer m_timer;
    bool m_replaying = false;
};

} // namespace orvel
