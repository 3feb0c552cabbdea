#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace orvel {

// The in-window bar with the screen's title and, where there is a way back, a back arrow.
class TitleBar final : public QWidget {
    Q_OBJECT
public:
    TitleBar(const QString& title, bool withBack, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;

signals:
    void backRequested();

private:
    QLabel* m_title;
    QToolButton* m_back = nullptr;
};

} // namespace orvel
