/*
 * Puts a title bar at the top of a page's edge-to-edge column and returns both, so the caller adds
 * the body to `root`; a navigator makes the bar's back signal pop.
 */
#include "ui/screen_frame.h"

#include "ui/navigator.h"
#include "ui/title_bar.h"

#include <QVBoxLayout>

namespace orvel {

ScreenFrame frameScreen(QWidget* page, const QString& title, Navigator* back) {
    // The stylesheet's page background is selected by this name.
    page->setObjectName(QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new TitleBar(title, back != nullptr, page);
    root->addWidget(bar);
    if (back) {
        QObject::connect(bar, &TitleBar::backRequested, back, &Navigator::pop);
    }
    return {bar, root};
}

} // namespace orvel
