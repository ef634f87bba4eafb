/*
 * Paints the bar and passes its mouse events to a WindowDrag; any event the drag does not take
 * goes on to QWidget.
 */
#include "drag_bar.h"

#include "color_scheme.h"
#include "home_builders.h"
#include "state_cells.h"

#include <QPainter>

DragBar::DragBar(QWidget *parent) : QWidget(parent)
{
    isDarkProvider().observe(this, [this] { update(); });
}

void DragBar::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    // A scheme without a surface-variant colour falls back to surface.
    p.fillRect(rect(), scheme.surfaceVariant.isValid() ? scheme.surfaceVariant : scheme.surface);
}

void DragBar::mousePressEvent(QMouseEvent *event)
{
    if (!m_drag.press(this, event))
        QWidget::mousePressEvent(event);
}

void DragBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void DragBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Release always ends the drag and is always passed on as well.
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

void DragBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_drag.doubleClick(this, event))
        QWidget::mouseDoubleClickEvent(event);
}
