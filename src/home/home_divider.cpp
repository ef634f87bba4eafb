/*
 * Draws the divider and turns left-button drags on it into dragUpdate signals. A press stores the
 * pointer's global x; each move with the left button held emits the step since the last position
 * plus the pointer's x in the window, then stores the new position. Hovering widens it from 2 to 4
 * units and emits hoveredChanged.
 */
#include "home_divider.h"

#include "color_scheme.h"
#include "home_builders.h"
#include "state_cells.h"

#include <QMouseEvent>
#include <QPainter>

HomeDivider::HomeDivider(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(2);
    setCursor(Qt::SplitHCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    isDarkProvider().observe(this, [this] { update(); });
}

void HomeDivider::setHovered(bool hovered)
{
    // Repeated enter or leave events change nothing and emit nothing.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    setFixedWidth(hovered ? 4 : 2);
    update();
    Q_EMIT hoveredChanged(hovered);
}

void HomeDivider::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void HomeDivider::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void HomeDivider::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    p.fillRect(rect(), scheme.secondaryContainer.isValid() ? scheme.secondaryContainer : scheme.secondary);
}

void HomeDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates stay steady if the divider itself moves during the drag.
        m_lastGlobalX = event->globalPosition().x();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HomeDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const double globalX = event->globalPosition().x();
    const double delta = globalX - m_lastGlobalX;
    m_lastGlobalX = globalX;
    // Moves without horizontal change emit nothing.
    if (delta != 0)
        Q_EMIT dragUpdate(delta, mapTo(window(), event->position().toPoint()).x());
    event->accept();
}
