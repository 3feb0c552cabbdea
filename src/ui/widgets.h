#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QScrollArea;
class QKeyEvent;
class QLabel;

namespace orvel {

// A small circular progress indicator.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int diameter = 22, QColor colour = Qt::white);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    int m_diameter;
    QColor m_colour;
};

// A filled button that, while busy, is disabled and shows a spinner instead of its label.
class BusyButton final : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString& label, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

private:
    QString m_label;
    Spinner* m_spinner;
    bool m_busy = false;
};

// A caption above a field, tied to it: screen readers name the field by it and its
// mnemonic focuses the field.
QWidget* labelledField(const QString& caption, QWidget* field, QWidget* parent);

// The font at a size and weight.
QFont sized(QFont f, qreal points, bool bold);

// Passes every change of the field's text that the owner has not seen (`seen`) to `edited`:
// typing, and text set through assistive technology, which Qt applies as setText so that
// textEdited never fires for it. The owner's own setText of the text it holds is not passed.
void followEdits(QLineEdit* field, QObject* context, std::function<QString()> seen,
                 std::function<void(const QString&)> edited);

// A key that types a character: printable, without a command modifier.
bool typesText(const QKeyEvent* key);

// The arrows, Page Up/Down, Home and End that reach `holder` unused (a button takes the
// arrows) scroll `area`. The area itself is then no Tab stop: it would be one with no ring
// to show it has the focus.
void scrollWithKeys(QWidget* holder, QAbstractScrollArea* area);

// A transparent scroll area whose viewport Qt's style sheet forgets when it is deleted. Qt
// keeps the drawing rules of a viewport without a style sheet of its own for as long as the
// program runs; an area made for every receipt or screen shown would add up all day.
QScrollArea* transparentScrollArea(QWidget* parent);

// Whether the screen's typing field also takes text typed on a focused button, which has no use
// for it. The desk's search does: a scan is never meant for a button. A password typed on the
// sign-in button must not show in the user name, though.
enum class TextOnButtons { Dropped, Taken };
// Marks the field of a screen where text typed with nothing focused belongs (the search of the
// desk, say); the window gives such keys to it rather than drop them.
void markTypingTarget(QWidget* field, TextOnButtons onButtons = TextOnButtons::Dropped);
// The marked field shown in `screen`, or none; for text typed on a button, only one that takes it.
QWidget* typingTargetIn(const QWidget* screen, bool typedOnButton = false);

// An outlined single-line text field with its label above it.
class OutlinedField final : public QWidget {
    Q_OBJECT
public:
    OutlinedField(const QString& label, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

// A soft shadow around a rounded widget, painted as a few translucent rings beneath it by
// its parent from one image drawn once. As a graphics effect it cost an off-screen copy of
// the whole widget on every repaint inside it, a caret's blink included.
class SoftShadow final : public QObject {
    Q_OBJECT
public:
    enum Painter { ParentPaintsFirst, ParentPaintsItself };
    // With ParentPaintsItself the parent's paint event calls paint() where the shadow
    // belongs, e.g. after a scrim it fills itself with.
    SoftShadow(int spread, int offsetY, int cornerRadius, QColor colour, QWidget* target,
               Painter by = ParentPaintsFirst);
    void paint(QPainter& painter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect area() const;
    void follow();

    QWidget* m_target;
    QWidget* m_parent = nullptr;
    int m_spread;
    int m_offsetY;
    int m_radius;
    QColor m_colour;
    Painter m_by;
    QRect m_painted;
    QPixmap m_tile;
};

// A text field that paints its rounded outline from an image drawn once per size and
// state; stroking rounded corners anew was most of the cost of painting a field. Its
// style sheet rule gives it no border or background, and padding one pixel wider.
class FramedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FramedLineEdit(int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
};

// Text that ends in "…" where it is too narrow, never cut mid-letter; the whole text is in
// its tooltip and is what screen readers hear. With more than one line allowed it wraps at
// words first, so the end of a name (a size, a variant) stays in view where it fits.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr, int maxLines = 1);
    QString fullText() const { return m_full; }
    void setFullText(const QString& text);
    // How many lines the text takes at this width.
    int linesAt(int width) const { return int(fitted(width).count(QLatin1Char('\n'))) + 1; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString fitted(int width) const;
    void refit();
    QString m_full;
    int m_maxLines;
};

// A figure in large type that steps its type down where it is too narrow for it, rather
// than be cut; never below `smallest` points, and its height stays that of the full size.
class FitLabel final : public QLabel {
    Q_OBJECT
public:
    FitLabel(qreal points, qreal smallest, QWidget* parent = nullptr);
    void setFigure(const QString& text);
    QSize minimumSizeHint() const override;
    // Figures side by side keep one size: the largest that fits every one of them.
    static void fitTogether(const QList<FitLabel*>& labels);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal largestFitting() const;
    void setPoints(qreal points);
    void refit();
    qreal m_points;
    qreal m_smallest;
    QList<QPointer<FitLabel>> m_peers;
};

// A drop-down list whose shown choice ends in "…" where the box is too narrow, instead of
// being cut mid-letter; so the box may be as narrow as its place. The whole choice is in the
// tooltip, and screen readers hear it whole as ever.
class ElidingComboBox final : public QComboBox {
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Holds a label whose text changes often at a size of the holder's own: a new text
// repaints the label without laying out the screen around it again.
class SteadyBox final : public QWidget {
    Q_OBJECT
public:
    SteadyBox(QLabel* label, QWidget* parent);
    QSize sizeHint() const override { return {0, m_height}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QLabel* m_label;
    int m_height;
};

// A white card with a thin border and a soft shadow.
QWidget* makeCard(QWidget* parent);

// The logo image at the given height, or a bold fallback text when it cannot be loaded.
QLabel* makeLogo(int height, const QString& fallbackText, int fallbackPointSize, QWidget* parent,
                 const QString& imagePath = QStringLiteral(":/images/logo.png"));

} // namespace orvel
