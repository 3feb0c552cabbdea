#pragma once

#include "ui/widgets.h"

#include <functional>

namespace orvel {

// The small number box of a cart row. It reports every edit as a number and
// follows its owner's value without disturbing text that already means it
// (1.50 stays 1.50 for 1.5).
class NumberField final : public FramedLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NumberField)
public:
    explicit NumberField(QWidget* parent = nullptr);

    static QString _format(double x);

    // The owner's value. The first call sets the text; later calls follow the
    // sync rule. `reassigned` says the field now stands for another line than
    // before, so an equal value is no reason to keep a stale text.
    void setValue(double value, bool reassigned = false);
    double value() const { return m_value; }

    std::function<void(double)> onChange;
    // Up and Down arrow keys: +1 or -1.
    std::function<void(int)> onStep;

signals:
    // Enter, or the focus left the field.
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double m_value = 0;
    bool m_set = false;
    bool m_showing = false; // setting the text of a value given by the owner
};

} // namespace orvel
