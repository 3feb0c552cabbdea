/*
 * A centred line edit for numbers that reports typing through onChange, arrow keys through onStep
 * and the end of editing through a signal. Its owner passes values back with setValue(), which
 * spares text that already reads as the value. Painting puts a cached frame under what QLineEdit
 * draws.
 */
#include "screens/number_field.h"

#include "core/number_text.h"
#include "ui/theme.h"

#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace orvel {

NumberField::NumberField(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignCenter);
    // textEdited doesn't fire for setText(), so setValue() never calls back into onChange.
    // Unreadable text is reported as 0.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onChange) {
            onChange(readLenientDecimal(text).value_or(0.0));
        }
    });
    connect(this, &QLineEdit::returnPressed, this, &NumberField::editingEnded);
}

void NumberField::keyPressEvent(QKeyEvent* event)
{
    if (onStep && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        onStep(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumberField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Return emits this too, so one edit can be announced twice.
    emit editingEnded();
}

QString NumberField::_format(double x)
{
    if (std::isfinite(x) && x == std::trunc(x)) {
        // Zero is handled apart because negative zero would come out as "-0".
        return x == 0 ? QStringLiteral("0") : QString::number(x, 'f', 0);
    }
    return valueTextOfDouble(x);
}

void NumberField::setValue(double value, bool reassigned)
{
    if (!m_set) {
        m_set = true;
        m_value = value;
        setText(_format(value));
        return;
    }
    const double previous = m_value;
    m_value = value;
    // An unchanged value leaves the text alone, whatever it says, unless reassigned asks for the
    // comparison below.
    if (!reassigned && previous == value) {
        return;
    }
    const auto read = readLenientDecimal(text());
    // If the value goes from 3 to 5 while the text is "5.0", the text stays; rewriting it would
    // give "5" and move the cursor.
    if (read && *read == value) {
        return;
    }
    const QString formatted = _format(value);
    setText(formatted);
    setCursorPosition(int(formatted.size()));
}

namespace {

// The rounded outline, drawn once per size and state: every row's fields share a
// size, and stroking the rounded corners anew was most of the cost of painting a field.
const QPixmap& frameImage(QSize size, bool focused, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1x%2/%3/%4").arg(size.width()).arg(size.height()).arg(focused).arg(ratio);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The returned reference holds only until a later call adds to or clears the cache, so it
        // has to be used at once.
        if (cache.size() > 64) {
            cache.clear();
        }
        // At a ratio of 2, a 100 by 40 field gets 200 by 80 pixels but is still drawn in its own
        // coordinates.
        QPixmap image(size * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pen = focused ? 2 : 1;
        p.setPen(QPen(focused ? theme::primary() : theme::outline(), pen));
        p.setBrush(Qt::white);
        // The pen is centred on the path, so the rectangle shrinks by half its width, 1 with focus
        // and 0.5 without, to keep the line inside the image.
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 6, 6);
        it = cache.insert(key, image);
    }
    return *it;
}

} // namespace

void NumberField::paintEvent(QPaintEvent* event)
{
    {
        // The scope ends this painter before QLineEdit opens its own on the same widget.
        QPainter p(this);
        p.drawPixmap(0, 0, frameImage(size(), hasFocus(), devicePixelRatio()));
    }
    QLineEdit::paintEvent(event);
}

} // namespace orvel
