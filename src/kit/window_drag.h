#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a widget's window by dragging the widget with the left button: the platform moves it where it can,
// otherwise the window follows the pointer. The owning widget forwards its mouse events.
class WindowDrag {
public:
    // Each returns whether it took the event; an event not taken goes on to the widget's base handler.
    bool press(QWidget *source, QMouseEvent *event);
    bool move(QWidget *source, QMouseEvent *event);
    void release() { m_manualMove = false; }
    // Left double click: maximises the window, or restores it.
    bool doubleClick(QWidget *source, QMouseEvent *event);

    static void toggleMaximized(QWidget *window);

private:
    bool m_manualMove = false;
    QPoint m_pressOffset;
};
