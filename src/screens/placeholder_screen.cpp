/*
 * Stacks a title bar over empty space and ties the bar's back signal straight to the navigator's
 * pop.
 */
#include "screens/placeholder_screen.h"

#include "ui/navigator.h"
#include "ui/title_bar.h"

#include <QVBoxLayout>

namespace orvel {

PlaceholderScreen::PlaceholderScreen(const AppContext& ctx, const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page"));
    // Lets a style sheet background be painted on this plain widget.
    setAttribute(Qt::WA_StyledBackground);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* bar = new TitleBar(title, true, this);
    l->addWidget(bar);
    l->addStretch(1);
    Navigator* nav = ctx.navigator;
    connect(bar, &TitleBar::backRequested, nav, &Navigator::pop);
}

} // namespace orvel
