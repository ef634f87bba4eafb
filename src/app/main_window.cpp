/*
 * A frameless top-level window holding one replaceable content widget and doing its own border
 * resizing. An event filter on the native window sees pointer events before any child widget.
 * edgesAt turns a position into the borders it touches, and hovering shows a matching override
 * cursor. A left press on a border asks the platform to resize. When the platform declines, the
 * window records the press and recomputes its geometry on every move until release. m_manualEdges
 * being non-empty marks that manual drag. m_cursorOverridden and m_cursorShape track the one
 * override cursor this window may have pushed on the application's stack.
 */
#include "main_window.h"

#include "build_settings.h"
#include "theme_style.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Diagonal pairs pick the diagonal cursors. For example, Left|Top gives SizeFDiagCursor, Right
// alone gives SizeHorCursor, and no edges give the arrow.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom))
        return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom))
        return Qt::SizeBDiagCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QString::fromUtf8(BuildSettings::appTitle));
    ThemeStyle::keepOwnLook(this); // the page is drawn by the palette and sheets of its own
    setMinimumSize(minimumWindowSize);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setContent(new QWidget);
}

MainWindow::~MainWindow()
{
    if (m_cursorOverridden)
        QGuiApplication::restoreOverrideCursor();
}

// The previous content widget is deleted, not just removed. Passing the current one changes
// nothing, and passing null leaves the window empty.
void MainWindow::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content)
        delete m_content.data();
    m_content = content;
    if (content) {
        content->setAutoFillBackground(true);
        m_layout->addWidget(content);
    }
}

void MainWindow::applyWindowOptions(QSizeF size)
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    // Full-screen, maximized and minimized states are cleared first, because resize and move are
    // otherwise not what the user sees.
    setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    // Rounded to whole pixels and never smaller than the minimum window size, then centred on the
    // available area of its screen, or of the primary screen before it has one.
    const QSize wanted = size.toSize().expandedTo(minimumWindowSize);
    resize(wanted);
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), wanted);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    setMinimumSize(minimumWindowSize);
    setWindowTitle(QString::fromUtf8(BuildSettings::appTitle));
}

// A maximized or full-screen window, or a point outside it, touches no edge. For example, a point
// inside the left border strip that is below the top strip but within cornerReach of the top gets
// Left|Top: a corner.
Qt::Edges MainWindow::edgesAt(QPoint pos) const
{
    Qt::Edges edges;
    if (isMaximized() || isFullScreen() || !rect().contains(pos))
        return edges;
    const int x = pos.x(), y = pos.y(), w = width(), h = height();
    const bool left = x < resizeBorder, right = x >= w - resizeBorder;
    const bool top = y < resizeBorder, bottom = y >= h - resizeBorder;
    // Corners reach further along the edges, so they are easy to hit.
    if (left || ((top || bottom) && x < cornerReach))
        edges |= Qt::LeftEdge;
    if (right || ((top || bottom) && x >= w - cornerReach))
        edges |= Qt::RightEdge;
    if (top || ((left || right) && y < cornerReach))
        edges |= Qt::TopEdge;
    if (bottom || ((left || right) && y >= h - cornerReach))
        edges |= Qt::BottomEdge;
    return edges;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchWindowHandle();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Maximizing makes edgesAt return nothing while the pointer may not move, so the resize cursor
    // is removed here.
    if (event->type() == QEvent::WindowStateChange)
        setResizeCursor({});
}

void MainWindow::watchWindowHandle()
{
    // The native window exists only once the widget has been shown, hence the call from showEvent.
    // m_watching keeps the filter from being installed twice.
    if (m_watching || !windowHandle())
        return;
    // The window handle sees every pointer event before the widget under the pointer does.
    windowHandle()->installEventFilter(this);
    m_watching = true;
}

void MainWindow::setResizeCursor(Qt::Edges edges)
{
    // An override cursor, because the widget under the border would otherwise show its own.
    const Qt::CursorShape shape = cursorFor(edges);
    // At most one override is pushed. The arrow pops it, a new shape replaces it in place, and the
    // destructor pops any that is left, so the application's cursor stack stays balanced.
    if (shape == Qt::ArrowCursor) {
        if (m_cursorOverridden)
            QGuiApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
    } else if (!m_cursorOverridden) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        m_cursorOverridden = true;
    } else if (shape != m_cursorShape) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    }
    m_cursorShape = shape;
}

// Computed from the geometry at the press plus the total pointer movement, not step by step, so
// errors do not accumulate. Each moving edge stops where the minimum size is reached. For example,
// with a minimum width of 400 and a press geometry from 100 to 899, dragging the left edge 500 px
// right stops it at 500, leaving width 400.
void MainWindow::manualResize(QPoint globalPos)
{
    const QPoint delta = globalPos - m_pressGlobal;
    QRect geometry = m_pressGeometry;
    const QSize minimum = minimumSize();
    if (m_manualEdges & Qt::LeftEdge)
        geometry.setLeft(std::min(geometry.left() + delta.x(), geometry.right() - minimum.width() + 1));
    if (m_manualEdges & Qt::RightEdge)
        geometry.setRight(std::max(geometry.right() + delta.x(), geometry.left() + minimum.width() - 1));
    if (m_manualEdges & Qt::TopEdge)
        geometry.setTop(std::min(geometry.top() + delta.y(), geometry.bottom() - minimum.height() + 1));
    if (m_manualEdges & Qt::BottomEdge)
        geometry.setBottom(std::max(geometry.bottom() + delta.y(), geometry.top() + minimum.height() - 1));
    setGeometry(geometry);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != windowHandle())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_manualEdges) {
            manualResize(mouse->globalPosition().toPoint());
            return true;
        }
        // Only pointer moves with no button held change the cursor, so a drag that began in the
        // content does not flicker the resize cursor.
        if (mouse->buttons() == Qt::NoButton)
            setResizeCursor(edgesAt(mouse->position().toPoint()));
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left-button press can start a resize.
        const Qt::Edges edges = mouse->button() == Qt::LeftButton ? edgesAt(mouse->position().toPoint()) : Qt::Edges();
        if (!edges)
            break;
        // Whether the platform resizes or the manual fallback starts, the press is consumed so the
        // widget below the border never receives it.
        if (!windowHandle()->startSystemResize(edges)) {
            m_manualEdges = edges;
            m_pressGlobal = mouse->globalPosition().toPoint();
            m_pressGeometry = geometry();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_manualEdges) {
            m_manualEdges = {};
            return true;
        }
        break;
    case QEvent::Leave:
        // During a manual drag the pointer may leave the window, and the resize cursor must stay
        // until the release.
        if (!m_manualEdges)
            setResizeCursor({});
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
