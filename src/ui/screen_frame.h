#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace orvel {

class Navigator;
class TitleBar;

// A screen's page: the light page background, the title bar on top, the body below it.
struct ScreenFrame {
    TitleBar* bar;
    QVBoxLayout* root;
};

// Frames `page`; with a navigator, the bar's back arrow pops the screen.
ScreenFrame frameScreen(QWidget* page, const QString& title, Navigator* back);

} // namespace orvel
