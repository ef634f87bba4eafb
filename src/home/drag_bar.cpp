#include "drag_bar.h"

#include "color_scheme.h"
#include "home_builders.h"
#include "state_cells.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

DragBar::DragBar(QWidget *parent) : QWidget(parent)
{
    isDarkProvider().observe(this, [this] { update(); });
}

void DragBar::toggleMaximized(QWidget *window)
{
    if (!window)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void DragBar::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    p.fillRect(rect(), scheme.surfaceVariant.isValid() ? scheme.surfaceVariant : scheme.surface);
}

void DragBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QWidget *win = window();
    QWindow *handle = win ? win->windowHandle() : nullptr;
    m_manualMove = !(handle && handle->startSystemMove());
    if (m_manualMove)
        m_pressOffset = event->globalPosition().toPoint() - win->frameGeometry().topLeft();
    event->accept();
}

void DragBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manualMove && (event->buttons() & Qt::LeftButton) && !window()->isMaximized()) {
        window()->move(event->globalPosition().toPoint() - m_pressOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DragBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_manualMove = false;
    QWidget::mouseReleaseEvent(event);
}

void DragBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_manualMove = false;
        toggleMaximized(window());
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
