#pragma once

#include "ui/app_context.h"

#include <QWidget>

class QPushButton;
class QStackedWidget;

namespace orvel {

// The single window: the screen stack, the notice line and the dialog layer.
class MainWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    explicit MainWindow(QWidget* parent = nullptr);

    Navigator* navigator() const { return m_navigator; }
    NoticeHost* notices() const { return m_notices; }
    OverlayHost* overlays() const { return m_overlays; }
    // How many sales the till has still to send: shown at the top right over every screen,
    // hidden at 0.
    void setWaiting(int count);
    QPushButton* waitingBadge() const { return m_waiting; }

signals:
    void waitingOpened();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBadge();

    QPushButton* m_waiting;
    QStackedWidget* m_stack;
    Navigator* m_navigator;
    NoticeHost* m_notices;
    OverlayHost* m_overlays;
};

} // namespace orvel
