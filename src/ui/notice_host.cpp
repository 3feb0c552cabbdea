#include "ui/notice_host.h"

#include <QAccessible>
#include <QEvent>

namespace orvel {

NoticeHost::NoticeHost(QWidget* window, int durationMs) : QLabel(window) {
    setObjectName(QStringLiteral("notice"));
    setWordWrap(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel::hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(durationMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QLabel::hide();
        next();
    });
    window->installEventFilter(this);
}

void NoticeHost::clear() {
    m_queue.clear();
    m_timer.stop();
    QLabel::hide();
}

void NoticeHost::show(const QString& text) {
    m_queue.enqueue(text);
    if (!m_timer.isActive()) {
        next();
    }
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
    // Screen readers announce an alert; a plain label would only be found by looking.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_timer.start();
    emit shown(text());
}

void NoticeHost::place() {
    QWidget* w = parentWidget();
    const int maxWidth = w->width() - 48;
    setMaximumWidth(maxWidth);
    adjustSize();
    move((w->width() - width()) / 2, w->height() - height() - 24);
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
