#pragma once

#include <QColor>
#include <QIcon>

namespace orvel::icons {

enum class Kind {
    Back,
    Dashboard,
    Pos,
    Return,
    History,
    Exit,
    Search,
    Clear,
    MinusCircle,
    PlusCircle,
    Bin,
    Printer,
    Copy,
    Check,
    Outbox
};

// Our own line icons, drawn so that Windows and Linux look alike.
QIcon make(Kind kind, const QColor& colour, int size = 24);

} // namespace orvel::icons
