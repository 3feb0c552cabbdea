#pragma once

#include <QLabel>
#include <QQueue>
#include <QTimer>

namespace orvel {

// App-wide transient notices at the bottom of the window (moved clear of any control there),
// 4 s each; a notice raised while another is shown waits its turn, and a repeat of the last
// one in line is merged into it.
class NoticeHost final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeHost)
public:
    // Tests pass a shorter duration; the window uses the 4 s of the default.
    explicit NoticeHost(QWidget* window, int durationMs = kDurationMs);
    int durationMs() const { return m_timer.interval(); }

    void show(const QString& text);
    // Takes that notice down if it is up, and out of the queue.
    void withdraw(const QString& text);
    // Drops the shown notice and those waiting: a new session starts with none.
    void clear();
    QString current() const { return isVisible() ? text() : QString(); }
    qsizetype pending() const { return m_queue.size(); }

    static constexpr int kDurationMs = 4000;
    static constexpr int kMaxWidth = 760;

signals:
    void shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void next();
    void finish();
    void announce();
    void place();

    QQueue<QString> m_queue;
    QTimer m_timer;
    QTimer m_replace;
};

} // namespace orvel
