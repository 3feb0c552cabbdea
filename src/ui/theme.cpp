/*
 * Defines the application's colours in one place and applies them together with the font. The
 * colour functions are plain constants that can be called at any time; apply() feeds them into the
 * application palette and, by name, into the stylesheet, so a changed colour reaches both. It
 * registers the resources first, then the fonts, and remembers the family it loaded for
 * fontFamily(), which answers with a fixed name until then.
 */
#include "ui/theme.h"

#include "ui/resources.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QResource>

namespace orvel::theme {

QColor primary() {
    return QColor(0x19, 0x76, 0xD2);
}
QColor onPrimary() {
    return Qt::white;
}
QColor primaryContainer() {
    return QColor(0xE3, 0xF2, 0xFD);
}
QColor secondary() {
    return QColor(0x53, 0x5F, 0x70);
}
QColor surface() {
    return Qt::white;
}
QColor background() {
    return QColor(0xF5, 0xF7, 0xFA);
}
QColor panel() {
    return QColor(0xEE, 0xF1, 0xF5);
}
QColor outline() {
    return QColor(0xCF, 0xD6, 0xDE);
}
QColor textMuted() {
    return QColor(0x6B, 0x72, 0x80);
}

// Equal to primary() but separate: the total amount in the stylesheet uses this one, so either can
// change without the other.
QColor blue() {
    return QColor(0x19, 0x76, 0xD2);
}
QColor green() {
    return QColor(0x2E, 0x7D, 0x32);
}
QColor orange() {
    return QColor(0xEF, 0x6C, 0x00);
}
QColor red() {
    return QColor(0xD3, 0x2F, 0x2F);
}
QColor accentRed() {
    return QColor(0xFF, 0x17, 0x44);
}
QColor text() {
    return QColor(0x1F, 0x29, 0x37);
}

QColor divider() {
    return QColor(0xE5, 0xE7, 0xEB);
}

QColor rowHighlight() {
    return QColor(0xF5, 0xF9, 0xFF);
}

QColor grey() {
    return QColor(0x75, 0x75, 0x75);
}

// The switch has no default, so a compiler can warn when a new status is left out. Grey, and any
// value outside the enum, ends at the final return.
QColor colourOf(StatusColour c) {
    switch (c) {
    case StatusColour::Green:
        return green();
    case StatusColour::Orange:
        return orange();
    case StatusColour::Red:
        return red();
    case StatusColour::AccentRed:
        return accentRed();
    case StatusColour::Grey:
        break;
    }
    return grey();
}

namespace {
// Empty until apply() has loaded the regular font, and still empty if that failed.
QString g_family;

// Read where the program holds it: a megabyte less to copy before the first frame.
int addResourceFont(const QString& path) {
    // fromRawData() does not copy, so the bytes must stay in place as long as the font is in use;
    // resources built into the program do. Compressed data is no font file until unpacked, so it
    // takes the path below, as does a resource that is not found.
    const QResource font(path);
    if (font.isValid() && font.compressionAlgorithm() == QResource::NoCompression) {
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()), qsizetype(font.size())));
    }
    return QFontDatabase::addApplicationFont(path);
}
} // namespace

QString fontFamily() {
    return g_family.isEmpty() ? QStringLiteral("Noto Sans") : g_family;
}

void apply(QApplication& app) {
    initResources();
    const int id = addResourceFont(QStringLiteral(":/fonts/NotoSans-Regular.ttf"));
    // The id is not needed: the family name comes from the regular face, and Qt picks this one
    // when bold text is asked for.
    addResourceFont(QStringLiteral(":/fonts/NotoSans-Bold.ttf"));
    // A negative id means that the font could not be loaded; the fallback name then stands.
    if (id >= 0) {
        const auto families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            g_family = families.first();
        }
    }
    // Must follow the loading above, or it would get the fallback name instead of the family
    // registered.
    QFont font(fontFamily());
    font.setPointSizeF(10.5);
    // Latin and Cyrillic read the same without kerning and ligatures, and skipping the
    // shaper makes every label and field paint several times faster. Scripts that need
    // shaping still get it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    app.setFont(font);

    QPalette p;
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::WindowText, text());
    p.setColor(QPalette::Base, surface());
    p.setColor(QPalette::AlternateBase, panel());
    p.setColor(QPalette::Text, text());
    p.setColor(QPalette::Button, surface());
    // For controls the stylesheet does not colour; its QPushButton rules set their own text
    // colour.
    p.setColor(QPalette::ButtonText, primary());
    p.setColor(QPalette::Highlight, primary());
    p.setColor(QPalette::HighlightedText, onPrimary());
    p.setColor(QPalette::PlaceholderText, textMuted());
    p.setColor(QPalette::ToolTipBase, QColor(0x37, 0x41, 0x51));
    p.setColor(QPalette::ToolTipText, Qt::white);
    app.setPalette(p);

    // The markers are filled in the order of the arguments below: %1 is background(), %8 is
    // text(), each as a name such as #1976d2. Rules with # match object names set in the code, so
    // a renamed object silently loses its style. The focus rules trade padding for border to keep
    // the text from moving: a field has 1 + 8 pixels above its text normally and 2 + 7 with the
    // focus, a button 0 + 8 and 2 + 6.
    const QString css =
        QStringLiteral(R"(
QWidget#page { background: %1; }
QLineEdit, QComboBox {
    background: white; border: 1px solid %2; border-radius: 8px;
    padding: 8px 10px; min-height: 22px; selection-background-color: %3;
}
QLineEdit:focus, QComboBox:focus { border: 2px solid %3; padding: 7px 9px; }
QComboBox::drop-down { border: none; width: 26px; }
QComboBox::down-arrow { image: url(:/images/chevron-down.png); width: 16px; height: 16px; }
QComboBox QAbstractItemView { background: white; border: 1px solid %2; selection-background-color: %4;
    selection-color: black; outline: none; }
QPushButton {
    background: %3; color: white; border: none; border-radius: 8px; padding: 8px 18px; font-weight: bold;
}
QPushButton:hover { background: #1565C0; }
QPushButton:pressed { background: #0D47A1; }
QPushButton:disabled { background: #90CAF9; }
QPushButton[flat="true"] { background: transparent; color: %3; }
QPushButton[flat="true"]:hover { background: %4; }
QPushButton:focus { outline: none; border: 2px solid %8; padding: 6px 16px; }
QPushButton[flat="true"]:focus { border: none; padding: 8px 18px; background: %4; }
QToolButton { border: none; border-radius: 16px; padding: 4px; background: transparent; }
QToolButton:hover { background: %4; }
QScrollArea { border: none; background: transparent; }
QToolTip { border: none; padding: 4px 8px; }
QLabel#fieldLabel { color: %5; font-size: 9pt; }
QWidget#card { background: white; border: 1px solid #E3E8EF; border-radius: 12px; }
QWidget#dialogCard { background: white; border-radius: 14px; }
QLabel#dialogTitle { font-size: 15pt; font-weight: bold; color: #1F2937; }
QWidget#titleBar { background: %3; }
QLabel#titleText { color: white; font-size: 15pt; font-weight: bold; }
QWidget#titleBar QToolButton:hover { background: rgba(255,255,255,40); }
QLabel#notice { background: #323232; color: white; border-radius: 8px; padding: 12px 20px; font-size: 11pt; }
QLabel#loginCaption { color: %5; font-size: 11pt; }
QLineEdit#passwordField { lineedit-password-character: 8226; }
QLineEdit#qtyField, QLineEdit#discountField, QLineEdit#qtyField:focus, QLineEdit#discountField:focus {
    border: none; background: transparent; padding: 4px 5px; min-height: 20px;
}
QLineEdit#searchField, QLineEdit#searchField:focus { border: none; background: transparent; padding: 9px 11px; }
QLabel#lineStock, QLabel#emptyCart { color: %6; }
QLabel#totalAmount { color: %7; }
)")
            .arg(background().name(), outline().name(), primary().name(), primaryContainer().name(),
                 textMuted().name(), grey().name(), blue().name(), text().name());
    app.setStyleSheet(css);
}

} // namespace orvel::theme
