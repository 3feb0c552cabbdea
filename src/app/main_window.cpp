#include "app/main_window.h"

#include "ui/navigator.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvel {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("screenStack"));
    l->addWidget(m_stack);
    m_navigator = new Navigator(m_stack, this);
    m_overlays = new OverlayHost(this);
    m_notices = new NoticeHost(this);
}

} // namespace orvel
