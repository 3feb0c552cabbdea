/*
 * Delegates the frame to frameScreen and adds one stretch to its root layout, nothing more.
 */
#include "screens/placeholder/placeholder_screen.h"

#include "ui/screen_frame.h"

#include <QVBoxLayout>

namespace orvel {

PlaceholderScreen::PlaceholderScreen(const AppContext& ctx, const QString& title, QWidget* parent)
    : QWidget(parent) {
    frameScreen(this, title, ctx.navigator).root->addStretch(1);
}

} // namespace orvel
