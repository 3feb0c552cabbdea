#include "ui/notice_host.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace orvel {

NoticeHost::NoticeHost(QWidget* window, int durationMs) : QLabel(window) {
    setObjectName(QStringLiteral("notice"));
    setWordWrap(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel::hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(durationMs);
    connect(&m_timer, &QTimer::timeout, this, &NoticeHost::finish);
    window->installEventFilter(this);
    // The screen under it may change with the same event that brought the notice (a button
    // shown again once an answer is in): placed again once that has been laid out.
    m_replace.setSingleShot(true);
    m_replace.setInterval(50);
    connect(&m_replace, &QTimer::timeout, this, [this] {
        if (isVisible()) {
            place();
        }
    });
}

void NoticeHost::clear() {
    m_queue.clear();
    m_timer.stop();
    QLabel::hide();
}

void NoticeHost::show(const QString& text) {
    // A repeat of the notice last in line is not queued behind itself: a name typed letter by
    // letter would otherwise keep "not found" up for half a minute and hold back what follows.
    if (m_timer.isActive() && text == (m_queue.isEmpty() ? this->text() : m_queue.last())) {
        if (m_queue.isEmpty()) {
            announce();
        }
        return;
    }
    m_queue.enqueue(text);
    if (!m_timer.isActive()) {
        next();
    }
}

void NoticeHost::withdraw(const QString& text) {
    m_queue.removeAll(text);
    if (m_timer.isActive() && this->text() == text) {
        m_timer.stop();
        finish();
    }
}

// The shown notice goes; the next one in line, if any, takes its place.
void NoticeHost::finish() {
    QLabel::hide();
    next();
}

void NoticeHost::next() {
    if (m_queue.isEmpty()) {
        return;
    }
    setText(m_queue.dequeue());
    setAccessibleName(text());
    place();
    QLabel::show();
    raise();
    announce();
    m_replace.start();
}

// Shown now for a whole duration, said again and reported, as a new notice would be.
void NoticeHost::announce() {
    // Screen readers announce an alert; a plain label would only be found by looking.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_timer.start();
    emit shown(text());
}

void NoticeHost::place() {
    QWidget* w = parentWidget();
    // A long notice wraps rather than spanning the window.
    const int maxWidth = std::max(120, std::min(w->width() - 48, kMaxWidth));
    setWordWrap(false);
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    adjustSize();
    if (width() > maxWidth) {
        setWordWrap(true);
        setFixedWidth(maxWidth);
        adjustSize();
    }
    // Never over a control a person may want next (the one the notice is about, as often as
    // not): at the bottom, else just above the controls there, else under the title bar.
    QList<QRect> controls;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (c != this && c->isVisible() &&
            (qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
             qobject_cast<QComboBox*>(c) || qobject_cast<QTextEdit*>(c) ||
             qobject_cast<QPlainTextEdit*>(c))) {
            controls.append(QRect(c->mapTo(w, QPoint(0, 0)), c->size()));
        }
    }
    const auto clear = [&](QPoint at) {
        const QRect r(at, size());
        return std::none_of(controls.begin(), controls.end(),
                            [&](const QRect& c) { return c.intersects(r); });
    };
    const int centre = (w->width() - width()) / 2;
    const int bottom = w->height() - height() - 24;
    // At the bottom, centred or to a side; else the free band nearest the bottom; else as
    // it was, under the title bar.
    QList<QPoint> tries{{centre, bottom}, {24, bottom}, {w->width() - width() - 24, bottom}};
    for (int y = bottom - 8; y >= 64; y -= 8) {
        tries.append({centre, y});
    }
    const auto it = std::find_if(tries.begin(), tries.end(), clear);
    move(it != tries.end() ? *it : QPoint(centre, bottom));
}

bool NoticeHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize && isVisible()) {
            place();
        }
        if (event->type() == QEvent::ChildAdded && isVisible()) {
            // After the newcomer has raised itself, so dialogs never cover a notice.
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        }
    }
    return QLabel::eventFilter(watched, event);
}

} // namespace orvel
