#pragma once

#include "window_drag.h"

#include <QWidget>

// A bar whose free parts move the window (a double click maximises or restores it), painted in the
// theme's surface-variant colour. Controls placed on it take their own clicks.
class DragBar : public QWidget {
    Q_OBJECT
public:
    explicit DragBar(QWidget *parent = nullptr);

    static void toggleMaximized(QWidget *window) { WindowDrag::toggleMaximized(window); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    WindowDrag m_drag;
};
