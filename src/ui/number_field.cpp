/*
 * A centred number input that reports edits to its owner through callbacks. Typed text goes
 * through textChanged to onChange, as 0 when it cannot be read; setValue() raises m_showing around
 * its own setText(), so the owner is not called back for what it set. Both Enter and loss of focus
 * emit editingEnded, so one edit may announce it twice.
 */
#include "ui/number_field.h"

#include "core/number_text.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

#include <cmath>

namespace orvel {

NumberField::NumberField(QWidget* parent) : FramedLineEdit(6, parent) {
    setAlignment(Qt::AlignCenter);
    // Every change but the owner's own: typing, and text set through assistive technology,
    // which Qt applies as setText, so textEdited never fires for it.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (onChange && !m_showing) {
            onChange(readLenientDecimal(text).value_or(0.0));
        }
    });
    connect(this, &QLineEdit::returnPressed, this, &NumberField::editingEnded);
}

void NumberField::keyPressEvent(QKeyEvent* event) {
    if (onStep && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        onStep(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumberField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit editingEnded();
}

QString NumberField::_format(double x) {
    if (std::isfinite(x) && x == std::trunc(x)) {
        // Negative zero equals 0 as well and is shown without a sign.
        return x == 0 ? QStringLiteral("0") : QString::number(x, 'f', 0);
    }
    return valueTextOfDouble(x);
}

void NumberField::setValue(double value, bool reassigned) {
    if (!m_set) {
        m_set = true;
        m_value = value;
        const QScopedValueRollback showing(m_showing, true);
        setText(_format(value));
        return;
    }
    const double previous = m_value;
    m_value = value;
    // m_value is what the owner last set, not what was typed, so the same value again leaves typed
    // text alone unless `reassigned` is true.
    if (!reassigned && previous == value) {
        return;
    }
    // Text that already reads as the value stays as typed, so "2.50" is not rewritten, nor the
    // cursor moved, when the owner hands back 2.5.
    const auto read = readLenientDecimal(text());
    if (read && *read == value) {
        return;
    }
    const QString formatted = _format(value);
    const QScopedValueRollback showing(m_showing, true);
    setText(formatted);
    setCursorPosition(int(formatted.size()));
}

} // namespace orvel
