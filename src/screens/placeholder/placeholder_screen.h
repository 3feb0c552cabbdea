#pragma once

#include "ui/app_context.h"

#include <QWidget>

namespace orvel {

// A screen with only its title bar and back arrow.
class PlaceholderScreen final : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const AppContext& ctx, const QString& title, QWidget* parent = nullptr);
};

} // namespace orvel
