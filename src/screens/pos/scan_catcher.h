#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace orvel {

class OverlayDialog;

// Takes a scanner's burst out of the desk's other fields, and out of an earlier query left in
// the search field (a burst there is searched alone, not appended to the query). A character typed into one
// of them is held for a moment: a run that came at scanner speed and ends with Enter is handed to `scanned`
// and the field never sees it; anything else reaches its field as typed, only that moment later.
//
// A scan that came in through a Cyrillic keyboard layout (ЫЛГ-0001 for the label SKU-0001
// with the Russian one on) is handed on as the code its keys stand for.
//
// Speed is judged by when each key was pressed, as the platform stamps it (xcb and Windows
// do), not by when this thread got round to it: a busy desk handles a burst late, and all at
// once. Only where keys carry no stamp does the moment of handling stand in for it.
class ScanCatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScanCatcher)
public:
    // Scanners send a character every few milliseconds; people, even with keys rolling over,
    // leave more than this between most keys, and never for a whole code.
    static constexpr int kMaxGapMs = 35;
    // Shorter runs are typed: no code the shop scans is this short.
    static constexpr int kMinLength = 4;

    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    // Watches the keys of `scope`'s widgets except `except` (the field scans belong in).
    ScanCatcher(QWidget* scope, QWidget* except, std::function<void(const QString&)> scanned);
    ~ScanCatcher() override;

    // The clock that stands in for unstamped keys and times the hold.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Keys into `dialog`, shown over the scope, are watched too: a scan there closes it first.
    void watchDialog(OverlayDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
    };
    // When a key was pressed: its own stamp where it has one, or when it was handled.
    struct Moment {
        quint64 stamp = 0; // 0: the platform gave none
        qint64 handled = 0;
    };
    bool watches(QObject* receiver) const;
    OverlayDialog* dialogOf(const QWidget* w) const;
    Moment momentOf(const QKeyEvent* key) const;
    // Milliseconds from `from` to `next`, by stamps where both have one.
    static qint64 gapBetween(const Moment& from, const Moment& next);
    qint64 gapTo(const Moment& next) const { return gapBetween(m_last, next); }
    // A key into the search field itself: watched, never held.
    bool searchKey(const QKeyEvent* key);
    // A character a scanner sends: printable, without a command modifier.
    static bool holds(const QKeyEvent* key);
    // The end of a scan.
    static bool isEnter(const QKeyEvent* key);
    // A scanner presses Shift around each capital letter: it neither ends a run nor is held.
    static bool isShift(const QKeyEvent* key);
    void timedOut();
    // What is held goes to its field, in order.
    void release();
    int heldPresses() const;

    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_except;
    std::vector<QPointer<OverlayDialog>> m_dialogs;
    std::function<void(const QString&)> m_scanned;
    Clock m_clock;
    QPointer<QWidget> m_target;
    std::vector<Key> m_held;
    Moment m_last; // of the last held key
    QTimer m_timer;
    bool m_retried = false;
    QString m_searchRun; // the search field's latest run of keys at scanner speed
    Moment m_searchLast;
    bool m_replaying = false;
};

} // namespace orvel
