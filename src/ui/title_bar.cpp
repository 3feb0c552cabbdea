/*
 * Lays out a fixed-height bar: an optional back button, then the title filling the rest. A click
 * on the button, or Alt+Left, is passed on as backRequested, and acting on it is left to whoever
 * connects to that signal.
 */
#include "ui/title_bar.h"

#include "ui/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace orvel {

TitleBar::TitleBar(const QString& title, bool withBack, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("titleBar"));
    // A QWidget subclass does not draw a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(56);
    auto* l = new QHBoxLayout(this);
    // The 40 wide button leaves 8 on either side of its 24 wide icon, so a left margin of 8 puts
    // the arrow at about 16.
    l->setContentsMargins(withBack ? 8 : 24, 0, 24, 0);
    l->setSpacing(8);
    if (withBack) {
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setIcon(icons::make(icons::Kind::Back, Qt::white));
        m_back->setIconSize(QSize(24, 24));
        m_back->setToolTip(QStringLiteral("Назад"));
        m_back->setAccessibleName(QStringLiteral("Назад"));
        m_back->setFixedSize(40, 40);
        m_back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
        connect(m_back, &QToolButton::clicked, this, &TitleBar::backRequested);
        l->addWidget(m_back);
    }
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("titleText"));
    l->addWidget(m_title, 1);
}

void TitleBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString TitleBar::title() const {
    return m_title->text();
}

} // namespace orvel
