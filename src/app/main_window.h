#pragma once

#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QWidget>

class QVBoxLayout;

// The title-bar-less top-level window. Its content fills it; the edges and corners resize it, as a
// framed window's would (the system's resize where the platform offers one, by hand otherwise).
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static constexpr QSize minimumWindowSize{360, 200};
    static constexpr int resizeBorder = 6; // grab width along the edges
    static constexpr int cornerReach = 14; // along each edge, how far a corner grab reaches

    void setContent(QWidget *content); // takes ownership; the previous content is deleted
    QWidget *content() const { return m_content; }

    // Normal state, then the size, centred on the screen, the minimum size and the title, in this order.
    void applyWindowOptions(QSizeF size);

    // Which edges a press at pos (window coordinates) would resize; none inside or when maximised.
    Qt::Edges edgesAt(QPoint pos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void watchWindowHandle();
    void setResizeCursor(Qt::Edges edges);
    void manualResize(QPoint globalPos);

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    bool m_watching = false;
    bool m_cursorOverridden = false;
    Qt::CursorShape m_cursorShape = Qt::ArrowCursor;
    // A resize done by hand, where the platform has no system resize.
    Qt::Edges m_manualEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
};
