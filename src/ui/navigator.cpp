/*
 * Keeps the open screens as pages of a QStackedWidget, the last page being the current one.
 * Pushing appends a page and popping returns to the one before it; both go through show(), which
 * emits currentChanged. Screens taken off are deleted with deleteLater(), since the call may come
 * from a slot of that very screen.
 */
#include "ui/navigator.h"

#include <QStackedWidget>
#include <QWidget>

namespace orvel {

Navigator::Navigator(QStackedWidget* stack, QObject* parent) : QObject(parent), m_stack(stack) {}

QWidget* Navigator::make(const QString& route) {
    const auto it = m_routes.constFind(route);
    if (it == m_routes.cend()) {
        return nullptr;
    }
    QWidget* w = (*it)();
    w->setProperty("route", route);
    return w;
}

void Navigator::show(QWidget* screen) {
    m_stack->setCurrentWidget(screen);
    emit currentChanged(screen);
}

void Navigator::pushNamed(const QString& route) {
    if (QWidget* w = make(route)) {
        push(w);
    }
}

void Navigator::push(QWidget* screen) {
    m_stack->addWidget(screen);
    show(screen);
}

void Navigator::pushReplacementNamed(const QString& route) {
    // Taken before the push, after which current() would be the new screen. An unknown route
    // returns with the stack unchanged.
    QWidget* old = current();
    QWidget* w = make(route);
    if (!w) {
        return;
    }
    push(w);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
}

void Navigator::pop() {
    // The last screen stays, so `below` always exists from here on.
    if (m_stack->count() <= 1) {
        return;
    }
    QWidget* old = current();
    QWidget* below = m_stack->widget(m_stack->count() - 2);
    show(below);
    // The control the cashier left from has the focus again, so Tab goes on from there;
    // removing the screen first would send the focus nowhere.
    if (QWidget* f = below->focusWidget(); f && f->isVisible() && f->isEnabled()) {
        f->setFocus(Qt::OtherFocusReason);
    }
    m_stack->removeWidget(old);
    old->deleteLater();
}

QWidget* Navigator::current() const {
    const int n = m_stack->count();
    return n == 0 ? nullptr : m_stack->widget(n - 1);
}

int Navigator::depth() const {
    return m_stack->count();
}

} // namespace orvel
