#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace orvel {

class SoftShadow;

// An in-window modal dialog: a scrim over the whole window and a card in its
// middle. Dialogs stack; a click on the scrim closes those that allow it.
class OverlayDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayDialog)
public:
    OverlayDialog(QWidget* window, const QString& title, bool dismissOnScrim);

    QVBoxLayout* body() const { return m_body; }
    QHBoxLayout* buttons() const { return m_buttons; }
    QWidget* card() const { return m_card; }
    void setCardWidth(int width);

    // Closes and deletes the dialog.
    void close();
    // Where the focus goes when the dialog closes, instead of where it was when it opened.
    void setFocusOnClose(QWidget* w) { m_previousFocus = w; }

signals:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_card;
    SoftShadow* m_shadow;
    QVBoxLayout* m_body;
    QHBoxLayout* m_buttons;
    bool m_dismissOnScrim;
    QPointer<QWidget> m_previousFocus;
    bool m_closing = false;
};

// Where screens open dialogs: the top-level content widget of the main window.
class OverlayHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayHost)
public:
    explicit OverlayHost(QWidget* window) : QObject(window), m_window(window) {}

    OverlayDialog* open(const QString& title, bool dismissOnScrim);
    QList<OverlayDialog*> openDialogs() const;
    OverlayDialog* top() const;

private:
    QWidget* m_window;
};

} // namespace orvel
