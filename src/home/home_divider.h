#pragma once

#include <QWidget>

// The vertical bar between the search panel and the editing column: 2 units wide, 4 while the mouse is
// over it. It reports each horizontal drag step with the pointer's position in the window; the page decides.
class HomeDivider : public QWidget {
    Q_OBJECT
public:
    explicit HomeDivider(QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }

Q_SIGNALS:
    void hoveredChanged(bool hovered);
    void dragUpdate(double delta, double windowX);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    double m_lastGlobalX = 0;
};
