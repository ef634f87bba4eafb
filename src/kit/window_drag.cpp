/*
 * Implements the drag: a left press first asks the platform to move the window and, only when it
 * refuses, records the grab offset so later moves place the window by hand until release or a
 * double click.
 */
#include "window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool WindowDrag::press(QWidget *source, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    QWidget *win = source->window();
    QWindow *handle = win ? win->windowHandle() : nullptr;
    m_manualMove = !(handle && handle->startSystemMove());
    if (m_manualMove)
        m_pressOffset = event->globalPosition().toPoint() - win->frameGeometry().topLeft();
    event->accept();
    return true;
}

bool WindowDrag::move(QWidget *source, QMouseEvent *event)
{
    QWidget *win = source->window();
    if (!m_manualMove || !(event->buttons() & Qt::LeftButton) || win->isMaximized())
        return false;
    win->move(event->globalPosition().toPoint() - m_pressOffset);
    event->accept();
    return true;
}

bool WindowDrag::doubleClick(QWidget *source, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_manualMove = false;
    toggleMaximized(source->window());
    event->accept();
    return true;
}

void WindowDrag::toggleMaximized(QWidget *window)
{
    if (!window)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}
