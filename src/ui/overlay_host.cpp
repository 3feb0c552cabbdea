/*
 * Shows modal dialogs inside the main window: each is a child widget stretched over that window,
 * painting the scrim and holding a centred card. OverlayHost::open() makes one, shows it and gives
 * it the focus; mouse presses, unhandled keys and Tab then stop at the dialog until close() hides
 * it, hands the focus back and schedules its deletion. The host keeps no list of its own:
 * openDialogs() and top() read the window's visible children.
 */
#include "ui/overlay_host.h"

#include "ui/widgets.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orvel {

namespace {

// To assistive technology an overlay is what it is to the cashier: a modal dialog.
class OverlayAccessible final : public QAccessibleWidget {
public:
    explicit OverlayAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Dialog) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

// Qt passes the class name with its namespace; a null result lets it go on to its other factories.
QAccessibleInterface* overlayAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("orvel::OverlayDialog") && object && object->isWidgetType()) {
        return new OverlayAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

OverlayDialog::OverlayDialog(QWidget* window, const QString& title, bool dismissOnScrim)
    : QWidget(window), m_dismissOnScrim(dismissOnScrim) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(overlayAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setObjectName(QStringLiteral("overlayDialog"));
    setAccessibleName(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    // The constructor puts the dialog in no layout of the window, so this filter is what makes it
    // follow a resize.
    window->installEventFilter(this);
    // Given back on close, as a modal dialog does: a scan after the receipt
    // goes where the cashier was typing.
    m_previousFocus = QApplication::focusWidget();

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // Over the scrim, which this dialog paints itself.
    m_shadow = new SoftShadow(16, 6, 14, QColor(0, 0, 0, 60), m_card, SoftShadow::ParentPaintsItself);

    auto* outer = new QVBoxLayout(m_card);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(16);
    if (!title.isEmpty()) {
        auto* t = new QLabel(title, m_card);
        t->setObjectName(QStringLiteral("dialogTitle"));
        outer->addWidget(t);
    }
    m_body = new QVBoxLayout();
    m_body->setSpacing(8);
    outer->addLayout(m_body, 1);
    m_buttons = new QHBoxLayout();
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    outer->addLayout(m_buttons);

    auto* grid = new QVBoxLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    // Equal stretches above, below and on both sides keep the card in the middle.
    grid->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(m_card);
    row->addStretch(1);
    grid->addLayout(row);
    grid->addStretch(1);
}

void OverlayDialog::setCardWidth(int width) {
    m_card->setFixedWidth(width);
}

void OverlayDialog::close() {
    // A slot or focus change set off below may call close() again; the flag keeps closed() to one
    // emission.
    if (m_closing) {
        return;
    }
    m_closing = true;
    hide();
    // The pointer is null if that widget was deleted meanwhile, and a hidden one could not use the
    // focus.
    if (m_previousFocus && m_previousFocus->isVisible()) {
        m_previousFocus->setFocus();
    }
    // Hidden, it keeps the focus (Tab never leaves it) until deleted: keys typed meanwhile
    // would reach nothing. With nowhere to give the focus back, nothing holds it.
    if (QWidget* f = QApplication::focusWidget(); f && (f == this || isAncestorOf(f))) {
        f->clearFocus();
    }
    // Sent while the dialog still exists, so slots can read its controls; deletion waits for the
    // event loop.
    emit closed();
    deleteLater();
}

void OverlayDialog::mousePressEvent(QMouseEvent* event) {
    if (!m_card->geometry().contains(event->position().toPoint()) && m_dismissOnScrim) {
        close();
    }
    // Accepted even when nothing closes, or the press would travel on to the window under the
    // scrim.
    event->accept();
}

void OverlayDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_dismissOnScrim) {
        close();
        return;
    }
    event->accept();
}

bool OverlayDialog::focusNextPrevChild(bool next) {
    // Tab goes round the dialog's own controls, never to the screen under the scrim.
    QWidget* start = QApplication::focusWidget();
    // With the focus outside the dialog, the walk begins at the dialog itself and so ends when it
    // comes round to it.
    if (!start || (start != this && !isAncestorOf(start))) {
        start = this;
    }
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != start);
    // True even when no control can take the focus: false would tell Qt that Tab found nothing
    // here.
    return true;
}

void OverlayDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(15, 23, 42, 110));
    // After the scrim, so that the shadow lies on it; the card, a child widget, paints later over
    // both.
    m_shadow->paint(p);
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

OverlayDialog* OverlayHost::open(const QString& title, bool dismissOnScrim) {
    auto* d = new OverlayDialog(m_window, title, dismissOnScrim);
    d->show();
    // Also moves the dialog to the end of the window's child list, which top() takes as the
    // uppermost.
    d->raise();
    d->setFocus();
    return d;
}

QList<OverlayDialog*> OverlayHost::openDialogs() const {
    QList<OverlayDialog*> out;
    for (auto* d : m_window->findChildren<OverlayDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A closed dialog stays a child until its deferred deletion. With two open, closing the
        // upper one makes top() return the lower at once.
        if (d->isVisible()) {
            out.append(d);
        }
    }
    return out;
}

OverlayDialog* OverlayHost::top() const {
    const auto all = openDialogs();
    return all.isEmpty() ? nullptr : all.last();
}

} // namespace orvel
