/*
 * Supplies small widgets that size or paint themselves, and helper functions that tie captions,
 * keys and typed text to widgets. The labels that shorten or shrink keep their full text or full
 * type size aside and work out what to show from it again when the text or width changes. The card
 * shadow and the field frame are drawn from cached pixmaps, which are rebuilt when what they
 * depend on changes. Helpers that work through event filters are children of the widget they serve
 * and go away with it. The frame cache is one static table for all framed fields, so it belongs to
 * the GUI thread.
 */
#include "ui/widgets.h"

#include "core/number_text.h"
#include "ui/resources.h"
#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <utility>

namespace orvel {

namespace {

// A spinner is a progress bar with no end, busy while shown: so screen readers say so.
class SpinnerAccessible final : public QAccessibleWidget {
public:
    explicit SpinnerAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = true;
        return s;
    }
};

// Qt offers a class name and an object to its installed factories in turn. Null means "not mine"
// and lets the search go on, so other widgets keep their usual interface.
QAccessibleInterface* spinnerAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("orvel::Spinner") && object && object->isWidgetType()) {
        return new SpinnerAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

Spinner::Spinner(QWidget* parent, int diameter, QColor colour)
    : QWidget(parent), m_diameter(diameter), m_colour(colour) {
    // The static initialiser runs with the first spinner built, so the factory is installed once
    // however many spinners follow.
    static const bool installed = [] {
        QAccessible::installFactory(spinnerAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Загрузка"));
    // A turn is 360 / 8 = 45 ticks of 16 ms, about 0.72 seconds.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_colour, 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The pen is 3 wide and reaches 1.5 outside the arc's path; an inset of 2.5 leaves one more
    // pixel for the smoothed edge, so the ring is not clipped.
    const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    // drawArc counts in sixteenths of a degree and anticlockwise, so the negated angle turns the
    // ring clockwise. The arc spans 270 degrees and leaves a quarter open.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

// The timer runs between show and hide, so a hidden spinner causes no wake-ups or repaints.
void Spinner::showEvent(QShowEvent*) {
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent*) {
    m_timer.stop();
}

BusyButton::BusyButton(const QString& label, QWidget* parent) : QPushButton(label, parent), m_label(label) {
    m_spinner = new Spinner(this);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addStretch(1);
    l->addWidget(m_spinner);
    l->addStretch(1);
    // An explicit hide keeps the spinner from appearing along with the button when the button is
    // first shown.
    m_spinner->hide();
}

void BusyButton::setBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    setEnabled(!busy);
    // The visible text is emptied to make room for the spinner, so m_label is what brings it back.
    // The accessible name is set to the label as well, so a screen reader still has a name for the
    // button while its text is empty.
    setText(busy ? QString() : m_label);
    setAccessibleName(m_label);
    m_spinner->setVisible(busy);
}

namespace {

// Expects a box without a layout and installs one. The buddy link makes a mnemonic in the caption
// move the focus to the field.
void stackCaption(QWidget* box, const QString& caption, QWidget* field) {
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    auto* c = new QLabel(caption, box);
    c->setObjectName(QStringLiteral("fieldLabel"));
    c->setBuddy(field);
    field->setAccessibleName(caption);
    l->addWidget(c);
    l->addWidget(field);
}

} // namespace

QWidget* labelledField(const QString& caption, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    field->setParent(box);
    stackCaption(box, caption, field);
    return box;
}

QFont sized(QFont f, qreal points, bool bold) {
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The connection ends with either the field or `context`, so `context` should be an object that
// does not outlive what the two callbacks use. `seen` is asked at the moment of the change, so an
// owner must store a new text before putting it in the field. Holding "12" and setting "12" passes
// nothing; typing on to "123" calls `edited`.
void followEdits(QLineEdit* field, QObject* context, std::function<QString()> seen,
                 std::function<void(const QString&)> edited) {
    QObject::connect(field, &QLineEdit::textChanged, context,
                     [seen = std::move(seen), edited = std::move(edited)](const QString& text) {
                         if (text != seen()) {
                             edited(text);
                         }
                     });
}

bool typesText(const QKeyEvent* key) {
    const QString text = key->text();
    // Arrows carry no text, and Backspace or Enter carry a control character, so none of them
    // count. Shift is not among the excluded modifiers, so capitals do.
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

namespace {

// Watches the holder rather than the area, because the holder is where keys left unused by its
// children arrive. The area may be deleted before the holder; the QPointer then turns null and
// keys pass through untouched.
class KeyScroller final : public QObject {
public:
    KeyScroller(QWidget* holder, QAbstractScrollArea* area) : QObject(holder), m_area(area) {
        holder->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !m_area) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrows on the numeric pad carry KeypadModifier and still scroll. With Shift, Ctrl or Alt
        // the key is left to others.
        if (key->modifiers() & ~Qt::KeypadModifier) {
            return false;
        }
        static constexpr std::pair<Qt::Key, QAbstractSlider::SliderAction> kActions[] = {
            {Qt::Key_Up, QAbstractSlider::SliderSingleStepSub},
            {Qt::Key_Down, QAbstractSlider::SliderSingleStepAdd},
            {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
            {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
            {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
            {Qt::Key_End, QAbstractSlider::SliderToMaximum},
        };
        for (const auto& [k, action] : kActions) {
            if (key->key() == k) {
                m_area->verticalScrollBar()->triggerAction(action);
                // True ends the key here, so the holder's own key handling does not see it as
                // well.
                return true;
            }
        }
        return false;
    }

private:
    QPointer<QAbstractScrollArea> m_area;
};

// A dynamic property holding 1 for a field that takes text typed with nothing focused, and 2 for
// one that also takes text typed on a button. An unmarked widget reads as 0.
constexpr char kTypingTarget[] = "orvelTypingTarget";

} // namespace

void scrollWithKeys(QWidget* holder, QAbstractScrollArea* area) {
    area->setFocusPolicy(Qt::NoFocus);
    new KeyScroller(holder, area);
}

QScrollArea* transparentScrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    // A selector, not a bare declaration: a bare one would reach every child as well.
    area->viewport()->setStyleSheet(QStringLiteral("#qt_scrollarea_viewport { background: transparent; }"));
    return area;
}

void markTypingTarget(QWidget* field, TextOnButtons onButtons) {
    field->setProperty(kTypingTarget, onButtons == TextOnButtons::Taken ? 2 : 1);
}

QWidget* typingTargetIn(const QWidget* screen, bool typedOnButton) {
    if (!screen) {
        return nullptr;
    }
    const int least = typedOnButton ? 2 : 1;
    // Searches the whole tree below the screen and returns the first match, so with two suitable
    // fields the order of children decides. isVisible also takes hidden ancestors into account, so
    // a field on a hidden page is passed over.
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (w->property(kTypingTarget).toInt() >= least && w->isVisible() && w->isEnabled()) {
            return w;
        }
    }
    return nullptr;
}

OutlinedField::OutlinedField(const QString& label, QWidget* parent) : QWidget(parent) {
    m_edit = new QLineEdit(this);
    stackCaption(this, label, m_edit);
}

QWidget* makeCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The card owns its shadow. With a spread of 9 and an offset of 2 it reaches 9 pixels out at
    // the sides, 7 above and 11 below; the parent needs that much room around the card or the
    // shadow is cut off.
    new SoftShadow(9, 2, 12, QColor(15, 23, 42, 26), card);
    return card;
}

// The target is both the owner and the first widget watched. follow() runs here as well because a
// target that already has its parent sends no ParentChange.
SoftShadow::SoftShadow(int spread, int offsetY, int cornerRadius, QColor colour, QWidget* target, Painter by)
    : QObject(target), m_target(target), m_spread(spread), m_offsetY(offsetY), m_radius(cornerRadius),
      m_colour(colour), m_by(by) {
    target->installEventFilter(this);
    follow();
}

// In the parent's coordinates. A 100 by 50 target at (20, 20) with spread 9 and offset 2 gives a
// 118 by 68 rectangle at (11, 13).
QRect SoftShadow::area() const {
    return m_target->geometry().translated(0, m_offsetY).adjusted(-m_spread, -m_spread, m_spread, m_spread);
}

// Moves the shadow to the target's present parent. The old parent repaints where the shadow was
// last drawn, and m_painted is emptied because its coordinates mean nothing in the new one. A
// parent that paints the shadow itself gets no filter, but is still kept for the repaint requests.
void SoftShadow::follow() {
    QWidget* parent = m_target->parentWidget();
    if (parent == m_parent) {
        return;
    }
    if (m_parent) {
        m_parent->removeEventFilter(this);
        m_parent->update(m_painted);
    }
    m_parent = parent;
    m_painted = {};
    if (m_parent && m_by == ParentPaintsFirst) {
        m_parent->installEventFilter(this);
    }
}

bool SoftShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::ParentChange:
            follow();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (m_parent) {
                // m_painted is where the shadow was last drawn and area() is where it belongs now.
                // Both are needed: without the first, a moved or hidden target would leave its old
                // shadow behind.
                m_parent->update(m_painted | area());
            }
            break;
        default:
            break;
        }
    } else if (watched == m_parent && event->type() == QEvent::Paint) {
        // The parent's background is down and its own painting and children are still to
        // come, so the shadow lies between them.
        const QRegion& region = static_cast<QPaintEvent*>(event)->region();
        if (region.intersects(area())) {
            QPainter p(m_parent);
            p.setClipRegion(region);
            paint(p);
        }
    }
    // False lets the event go on, so the parent still does its own painting after the shadow and
    // the target still handles its moves and resizes.
    return false;
}

void SoftShadow::paint(QPainter& painter) {
    if (!m_parent || m_target->isHidden()) {
        m_painted = {};
        return;
    }
    // The corners and one pixel of each edge: the edges stretch, the middle is the widget's.
    const int m = m_spread + m_radius;
    const qreal dpr = painter.device()->devicePixelRatio();
    // The tile depends on the screen's pixel ratio but not on the target's size, so resizing
    // reuses it and moving to a screen with another scale redraws it.
    if (m_tile.isNull() || !qFuzzyCompare(m_tile.devicePixelRatio(), dpr)) {
        // For the card, m is 9 + 12 = 21 and the side 43: two corners of 21 and one pixel between
        // them to stretch.
        const int side = 2 * m + 1;
        QImage img(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        const QRectF r(m_spread, m_spread, 2 * m_radius + 1, 2 * m_radius + 1);
        // Rings fade out with the square of the distance, like a blur's tail.
        for (int i = 1; i <= m_spread; ++i) {
            // With a spread of 9, the first ring has t = 0.9 and 81% of the colour's alpha, the
            // ninth t = 0.1 and 1%.
            const qreal t = 1.0 - qreal(i) / (m_spread + 1);
            QColor c = m_colour;
            c.setAlphaF(m_colour.alphaF() * t * t);
            p.setPen(QPen(c, 1.0));
            // Half a pixel centres the one-pixel pen on its ring: ring 1 covers the distance 0 to
            // 1, ring 2 covers 1 to 2, so they meet without overlap. The radius grows by the same
            // amount, which keeps the corners concentric.
            const qreal d = i - 0.5;
            p.drawRoundedRect(r.adjusted(-d, -d, d, d), m_radius + d, m_radius + d);
        }
        p.end();
        m_tile = QPixmap::fromImage(img);
    }
    m_painted = area();
    // The image's own margins in its pixels, at any scale.
    const int im = int(m * dpr);
    qDrawBorderPixmap(&painter, m_painted, QMargins(m, m, m, m), m_tile, m_tile.rect(),
                      QMargins(im, im, im, im));
}

QLabel* makeLogo(int height, const QString& fallbackText, int fallbackPointSize, QWidget* parent,
                 const QString& imagePath) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("logo"));
    label->setAlignment(Qt::AlignCenter);
    const QPixmap pm = QPixmap::fromImage(logoImage(imagePath));
    if (pm.isNull()) {
        label->setText(fallbackText);
        QFont f = label->font();
        f.setPointSize(fallbackPointSize);
        f.setBold(true);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::primary().name()));
    } else {
        const qreal dpr = label->devicePixelRatioF();
        // Scaled to device pixels and then tagged with the ratio: a height of 40 at ratio 1.5
        // gives 60 real pixels that still lay out as 40, so the logo stays sharp.
        QPixmap scaled = pm.scaledToHeight(qRound(height * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        label->setPixmap(scaled);
        label->setFixedHeight(height);
        label->setAccessibleName(fallbackText);
    }
    return label;
}

SteadyBox::SteadyBox(QLabel* label, QWidget* parent) : QWidget(parent), m_label(label) {
    label->setParent(this);
    // Applies the style sheet's font first; measured before that, the height could be that of
    // another font. It is measured once, so a later font change does not alter the box.
    label->ensurePolished();
    m_height = label->fontMetrics().height() + 2 * label->margin();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(m_height);
}

void SteadyBox::resizeEvent(QResizeEvent*) {
    // The label is in no layout, so its size is set by hand here. A change in its size hint thus
    // stops at this box.
    m_label->setFixedSize(size());
}

namespace {

// Returns the frame by value, so the pixmap stays valid even if the cache is emptied later.
QPixmap frameImage(QSize size, int radius, bool focused, qreal ratio) {
    // Painted for every field on every repaint, so the key is a number, not a formatted text.
    static QHash<quint64, QPixmap> cache;
    // Width takes bits 0 to 15, height 16 to 31, radius 32 to 39, focus bit 40, and the ratio in
    // hundredths the bits from 41 up, so 1.5 is stored as 150. The parts must stay within their
    // bits: a radius of 256 would share a key with 0.
    const quint64 key = quint64(quint16(size.width())) | quint64(quint16(size.height())) << 16 |
                        quint64(quint8(radius)) << 32 | quint64(focused) << 40 |
                        quint64(qRound(ratio * 100)) << 41;
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Dragging a window edge makes a new size at every step, so the cache is emptied once it
        // holds more than 64 images rather than left to grow.
        if (cache.size() > 64) {
            cache.clear();
        }
        QPixmap image(size * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pen = focused ? 2 : 1;
        p.setPen(QPen(focused ? theme::primary() : theme::outline(), pen));
        p.setBrush(Qt::white);
        // A stroke lies half on each side of its path. The inset of half the pen, 0.5 or 1, keeps
        // the whole line inside the image.
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2),
                          radius, radius);
        it = cache.insert(key, image);
    }
    return *it;
}

} // namespace

FramedLineEdit::FramedLineEdit(int radius, QWidget* parent) : QLineEdit(parent), m_radius(radius) {}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, int maxLines)
    : QLabel(parent), m_maxLines(std::max(1, maxLines)) {
    // Ignored, together with a minimum width of 0, lets a layout make the label narrower than its
    // text; otherwise a long text would widen the screen instead of being shortened.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    setToolTip(text);
    setAccessibleName(text);
    refit();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        refit();
    }
}

// Works from the full text, so a label that grows wider gets its words back. Lines are joined with
// a line feed, which is what linesAt() counts.
QString ElidedLabel::fitted(int width) const {
    const QFontMetrics fm = fontMetrics();
    width = std::max(0, width);
    if (m_maxLines == 1 || fm.horizontalAdvance(m_full) <= width) {
        return fm.elidedText(m_full, Qt::ElideRight, width);
    }
    // All lines but the last break where the text would, the last takes the rest and its "…".
    // A number keeps its unit ("0,9 л", "200 г."): the space between them does not break.
    QTextLayout layout(withUnitsBound(m_full), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int rest = 0;
    layout.beginLayout();
    // With three lines allowed, the layout breaks the first two and the third is elided from what
    // remains. A text that runs out sooner ends the loop early.
    while (int(lines.size()) < m_maxLines - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // Positions found in the layout's text are used to cut m_full, so withUnitsBound must put
        // one character in place of another and not change the length.
        lines << m_full.mid(line.textStart(), line.textLength()).trimmed();
        rest = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString last = m_full.mid(rest).trimmed();
    if (!last.isEmpty()) {
        lines << fm.elidedText(last, Qt::ElideRight, width);
    }
    return lines.join(QLatin1Char('\n'));
}

void ElidedLabel::refit() {
    const QString shown = fitted(contentsRect().width());
    // A new text can cause a new layout and so another resizeEvent; leaving an equal text alone
    // lets that round come to rest.
    if (text() != shown) {
        setText(shown);
    }
}

FitLabel::FitLabel(qreal points, qreal smallest, QWidget* parent)
    : QLabel(parent), m_points(points), m_smallest(smallest) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
    // Taken while the font is at full size, so stepping the type down later does not move what
    // lies around the label.
    setMinimumHeight(fontMetrics().height());
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FitLabel::setFigure(const QString& text) {
    setText(text);
    refit();
}

QSize FitLabel::minimumSizeHint() const {
    return {0, minimumHeight()};
}

void FitLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void FitLabel::fitTogether(const QList<FitLabel*>& labels) {
    for (FitLabel* l : labels) {
        // The list includes the label itself. Its QPointers turn null when a label is deleted, and
        // refit() skips those.
        l->m_peers = QList<QPointer<FitLabel>>(labels.begin(), labels.end());
    }
    if (!labels.isEmpty()) {
        labels.first()->refit();
    }
}

// Starts from the full size, not the present one, so a figure can grow again when its text
// shortens or its room widens. From 28 with a smallest of 20 it tries 28, 27 and so on; at 20 it
// stops, even if the text is still too wide.
qreal FitLabel::largestFitting() const {
    QFont f = font();
    f.setPointSizeF(m_points);
    const int room = contentsRect().width();
    while (f.pointSizeF() > m_smallest && QFontMetrics(f).horizontalAdvance(text()) > room) {
        f.setPointSizeF(std::max(m_smallest, f.pointSizeF() - 1));
    }
    return f.pointSizeF();
}

void FitLabel::setPoints(qreal points) {
    if (font().pointSizeF() != points) {
        QFont f = font();
        f.setPointSizeF(points);
        setFont(f);
    }
}

void FitLabel::refit() {
    // A label alone is a group of one.
    const QList<QPointer<FitLabel>> group = m_peers.isEmpty() ? QList<QPointer<FitLabel>>{this} : m_peers;
    // The first pass finds the smallest of the sizes that fit, the second applies it to the group:
    // 28, 22 and 25 give 22 for all three. Any member's resize or new figure therefore refits the
    // others.
    qreal points = m_points;
    for (const auto& peer : group) {
        if (peer) {
            points = std::min(points, peer->largestFitting());
        }
    }
    for (const auto& peer : group) {
        if (peer) {
            peer->setPoints(points);
        }
    }
}

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
    // The size hint comes from six characters and the icon instead of the longest entry, so a long
    // choice does not widen the box.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(text); });
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, with the choice elided to its field.
    QStylePainter p(this);
    p.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
        opt.currentText = placeholderText();
    }
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // A field 120 wide with a 16 wide icon leaves 120 - 4 - 16 - 4 = 96 for the text.
    int room = field.width() - 4;
    if (!opt.currentIcon.isNull()) {
        room -= opt.iconSize.width() + 4;
    }
    // Shortens the text in the style option alone, so currentText() still returns the whole
    // choice.
    opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight, std::max(0, room));
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void FramedLineEdit::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        p.drawPixmap(0, 0, frameImage(size(), m_radius, hasFocus(), devicePixelRatio()));
    }
    QLineEdit::paintEvent(event);
}

} // namespace orvel
