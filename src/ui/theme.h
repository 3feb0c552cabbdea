#pragma once

#include "core/status_colour.h"

#include <QColor>
#include <QString>

class QApplication;

namespace orvel::theme {

// Tonal shades of the seed colour 0xFF2196F3 in a light scheme.
inline constexpr QRgb kSeed = 0xFF2196F3;
QColor primary(); // buttons, focus, selection
QColor onPrimary();
QColor primaryContainer(); // selected tiles, selected entries
QColor secondary();
QColor surface();    // cards, dialogs
QColor background(); // the page
QColor panel();      // side panel, payment pane, header bands
QColor outline();
QColor textMuted();
QColor text();         // body text on light surfaces
QColor divider();      // lines between rows, neutral fills
QColor rowHighlight(); // the row under the pointer or the keyboard

// Colours that carry meaning, from one place.
QColor blue();
QColor green();
QColor orange();
QColor red();
QColor accentRed();
QColor grey();
QColor colourOf(StatusColour c);

// Loads the bundled font, sets the palette and the stylesheet.
void apply(QApplication& app);

// The bundled sans-serif family.
QString fontFamily();

} // namespace orvel::theme
