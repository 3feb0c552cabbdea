#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QStackedWidget;
class QWidget;

namespace orvel {

// The stack of open screens in the main window. Screens are made by the route
// table; popping shows the screen below exactly as it was.
class Navigator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Navigator)
public:
    using Factory = std::function<QWidget*()>;

    explicit Navigator(QStackedWidget* stack, QObject* parent = nullptr);

    void setRoutes(QHash<QString, Factory> routes) { m_routes = std::move(routes); }

    void pushNamed(const QString& route);
    void pushReplacementNamed(const QString& route);
    void push(QWidget* screen);
    void pop();

    QWidget* current() const;
    int depth() const;

signals:
    void currentChanged(QWidget* screen);

private:
    QWidget* make(const QString& route);
    void show(QWidget* screen);

    QStackedWidget* m_stack;
    QHash<QString, Factory> m_routes;
};

} // namespace orvel
