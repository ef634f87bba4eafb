/*
 * Full-host overlay layers: a dimmed dialog centred on the host, a menu or hint placed beside an
 * anchor widget, and a loading card with a spinning arc. Each layer holds a shared completion
 * whose finish resumes the coroutines that awaited it; a coroutine that awaits after finish does
 * not suspend at all. Dialog and attached layers take their content as a child, watch it for
 * LayoutRequest events and run place again, so the content is laid out anew whenever its size hint
 * changes or the layer itself is asked to relayout.
 */
#include "overlay_layers.h"

#include "app_fonts.h"
#include "overlay_host.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

void OverlayCompletion::finish()
{
    // finish is idempotent: a second call resumes nothing.
    if (m_done)
        return;
    m_done = true;
    // The handles are moved to a local vector first, so the loop touches no member of this object
    // while resumed coroutines run, even if one of them drops the last reference to it.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiting, {});
    for (std::coroutine_handle<> handle : waiting)
        handle.resume();
}

OverlayLayer::OverlayLayer(Kind kind, const QString &tag, QWidget *host)
    : FocusScope(host), m_kind(kind), m_tag(tag), m_completion(std::make_shared<OverlayCompletion>())
{
    // The layer starts as large as the host; each place call sets this again.
    setGeometry(host->rect());
}

void OverlayLayer::paintMask(QColor color)
{
    // A fully transparent colour skips painting altogether.
    if (color.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), color);
}

// The mask swallows every pointer event that reaches it, so nothing below gets it.
void OverlayLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void OverlayLayer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void OverlayLayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void OverlayLayer::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

// ---- DialogLayer

DialogLayer::DialogLayer(const QString &tag, QWidget *dialog, QWidget *host)
    : OverlayLayer(Kind::Dialog, tag, host), m_dialog(dialog)
{
    // As a child of the layer, the dialog is deleted with it; m_dialog is a QPointer, so place
    // stops early once the dialog is gone.
    dialog->setParent(this);
    dialog->installEventFilter(this);
    // Sizes are only right once the style sheet has been applied to every control.
    dialog->ensurePolished();
    place();
}

void DialogLayer::place()
{
    // The layer follows the host's current rectangle on every call.
    setGeometry(parentWidget()->rect());
    if (!m_dialog)
        return;
    const QSizePolicy policy = m_dialog->sizePolicy();
    // A dialog that expands in a direction takes the whole host that way and keeps its own margins;
    // otherwise it gets its preferred size, kept inside the window.
    const bool fillW = policy.horizontalPolicy() & QSizePolicy::ExpandFlag;
    const bool fillH = policy.verticalPolicy() & QSizePolicy::ExpandFlag;
    // Example: host 800x600, dialog not expanding: availW = 800 - 2*16 = 768; a hint width of 900
    // is clamped to 768 and the dialog lands at x = (800 - 768) / 2 = 16.
    const int availW = fillW ? width() : std::max(0, width() - 2 * edgeMargin);
    const int availH = fillH ? height() : std::max(0, height() - 2 * edgeMargin);
    const QSize hint = m_dialog->sizeHint().expandedTo(m_dialog->minimumSizeHint());
    int w = fillW ? availW : hint.width();
    // The upper bound is at least the minimum, because std::clamp needs lo <= hi even when a
    // maximum is set below the minimum.
    w = std::clamp(w, m_dialog->minimumWidth(), std::max(m_dialog->minimumWidth(), m_dialog->maximumWidth()));
    // The host's room wins over the dialog's minimum, so on a small host the dialog can end up
    // narrower than its minimum width.
    w = std::min(w, availW);
    // Height for width is asked with the final width, so wrapped text gets the height it needs at
    // the width it really has.
    int h = fillH ? availH : (m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(w) : hint.height());
    h = std::clamp(h, m_dialog->minimumHeight(), std::max(m_dialog->minimumHeight(), m_dialog->maximumHeight()));
    h = std::min(h, availH);
    m_dialog->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool DialogLayer::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        place();
    return OverlayLayer::event(event);
}

bool DialogLayer::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the dialog handles its own request; the base class's answer is
    // returned unchanged, so this step only adds a relayout and never stops the event itself.
    if (watched == m_dialog && event->type() == QEvent::LayoutRequest) {
        const bool result = OverlayLayer::eventFilter(watched, event);
        place();
        return result;
    }
    return OverlayLayer::eventFilter(watched, event);
}

void DialogLayer::paintEvent(QPaintEvent *)
{
    paintMask(QColor::fromRgba(maskColor));
}

// ---- AttachedLayer

AttachedLayer::AttachedLayer(const QString &tag, QWidget *anchor, QWidget *content, const AttachOptions &options,
                             QWidget *host)
    : OverlayLayer(Kind::Attached, tag, host), m_anchor(anchor), m_content(content), m_side(options.side),
      m_align(options.align), m_gap(options.gap), m_maskClosesIt(options.maskClosesIt),
      m_dimMask(options.maskClosesIt && options.dimMask)
{
    // The layer becomes the content's parent, so the content is deleted with the layer.
    content->setParent(this);
    content->installEventFilter(this);
    content->ensurePolished();
    // A hint lets every click through to the window and is closed only by code.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_maskClosesIt);
    place();
}

// Only a layer whose mask closes it takes input; a hint passes every click through.
bool AttachedLayer::takesInput() const
{
    return m_maskClosesIt;
}

QRect AttachedLayer::placeBeside(const QRect &anchor, QSize size, const QRect &bounds, Qt::Edge side,
                                 Qt::Alignment align, int gap)
{
    // The content is never larger than the bounds, which also keeps the clamps at the end valid.
    const int w = std::min(size.width(), bounds.width());
    const int h = std::min(size.height(), bounds.height());
    const bool vertical = side == Qt::TopEdge || side == Qt::BottomEdge;
    // Flip to the other side when the requested one has no room and the other has more.
    if (vertical) {
        // QRect's bottom() is top + height - 1. Example: anchor top 470, bottom 500, bounds bottom
        // 595, gap 4: below = 91 and above is far larger, so a 120-pixel menu asked for the bottom
        // edge flips to the top and gets y = 470 - 4 - 120 = 346.
        const int below = bounds.bottom() - anchor.bottom() - gap;
        const int above = anchor.top() - bounds.top() - gap;
        if (side == Qt::BottomEdge && below < h && above > below)
            side = Qt::TopEdge;
        else if (side == Qt::TopEdge && above < h && below > above)
            side = Qt::BottomEdge;
    } else {
        const int right = bounds.right() - anchor.right() - gap;
        const int left = anchor.left() - bounds.left() - gap;
        if (side == Qt::RightEdge && right < w && left > right)
            side = Qt::LeftEdge;
        else if (side == Qt::LeftEdge && left < w && right > left)
            side = Qt::RightEdge;
    }
    // The switch sets only the coordinate across the side; the alignment block below sets the
    // other.
    int x = 0;
    int y = 0;
    switch (side) {
    case Qt::BottomEdge:
        y = anchor.bottom() + 1 + gap;
        break;
    case Qt::TopEdge:
        y = anchor.top() - gap - h;
        break;
    case Qt::RightEdge:
        x = anchor.right() + 1 + gap;
        break;
    case Qt::LeftEdge:
        x = anchor.left() - gap - w;
        break;
    }
    // Without a matching alignment flag the content is centred on the anchor along that axis.
    if (vertical) {
        if (align & Qt::AlignLeft)
            x = anchor.left();
        else if (align & Qt::AlignRight)
            x = anchor.right() + 1 - w;
        else
            x = anchor.left() + (anchor.width() - w) / 2;
    } else {
        if (align & Qt::AlignTop)
            y = anchor.top();
        else if (align & Qt::AlignBottom)
            y = anchor.bottom() + 1 - h;
        else
            y = anchor.top() + (anchor.height() - h) / 2;
    }
    // A final clamp keeps the rectangle inside bounds even after a flip, when neither side had
    // enough room.
    x = std::clamp(x, bounds.left(), bounds.right() + 1 - w);
    y = std::clamp(y, bounds.top(), bounds.bottom() + 1 - h);
    return {x, y, w, h};
}

void AttachedLayer::place()
{
    setGeometry(parentWidget()->rect());
    if (!m_content)
        return;
    if (m_anchor && m_anchor->isVisible()) {
        // The anchor need not be a child of this layer, so its position is mapped through global
        // coordinates.
        const QPoint topLeft = mapFromGlobal(m_anchor->mapToGlobal(QPoint(0, 0)));
        m_lastAnchorRect = QRect(topLeft, m_anchor->size());
    } else if (!m_lastAnchorRect.isValid()) {
        m_lastAnchorRect = QRect(rect().center(), QSize(1, 1));
    }
    const QRect bounds = rect().adjusted(edgeMargin, edgeMargin, -edgeMargin, -edgeMargin);
    // The hint is held within the content's minimum and maximum, and the width is held within the
    // bounds; height for width is then recomputed for that width, and placeBeside clips the
    // height.
    QSize size = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(m_content->maximumSize());
    size.setWidth(std::min(size.width(), bounds.width()));
    if (m_content->hasHeightForWidth())
        size.setHeight(m_content->heightForWidth(size.width()));
    m_content->setGeometry(placeBeside(m_lastAnchorRect, size, bounds, m_side, m_align, m_gap));
}

bool AttachedLayer::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        place();
    return OverlayLayer::event(event);
}

bool AttachedLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        const bool result = OverlayLayer::eventFilter(watched, event);
        place();
        return result;
    }
    return OverlayLayer::eventFilter(watched, event);
}

void AttachedLayer::paintEvent(QPaintEvent *)
{
    if (m_dimMask)
        paintMask(QColor::fromRgba(DialogLayer::maskColor));
}

void AttachedLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Presses inside the content that the content leaves unused arrive here too; only the mask closes.
    const bool onContent = m_content && m_content->geometry().contains(event->position().toPoint());
    // A hint never closes from here; a closing layer only emits the request and leaves the closing
    // to whoever handles the signal.
    if (m_maskClosesIt && !onContent)
        Q_EMIT closeRequested();
}

// ---- LoadingLayer

LoadingLayer::LoadingLayer(QWidget *host) : OverlayLayer(Kind::Loading, QString(), host) {}

void LoadingLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(DialogLayer::maskColor));

    // A fixed 120x100 card is drawn centred on the layer.
    const QRect card(width() / 2 - 60, height() / 2 - 50, 120, 100);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x20, 0x20, 0xE6));
    painter.drawRoundedRect(card, 12, 12);

    const QRectF ring(card.center().x() - 16 + 1, card.top() + 18, 32, 32);
    QPen track(QColor(255, 255, 255, 50), 3.5);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    QPen arc(QColor::fromRgb(0xFF5722u), 3.5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // Qt angles are in sixteenths of a degree and positive means counter-clockwise, so a growing
    // m_angle turns the 100-degree arc clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);

    QFont font = AppFonts::oppo();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(0xF0, 0xF0, 0xF0));
    painter.drawText(QRect(card.left(), card.top() + 62, card.width(), 24), Qt::AlignCenter, u"loading..."_s);
}

void LoadingLayer::showEvent(QShowEvent *event)
{
    OverlayLayer::showEvent(event);
    // The check keeps a second show from starting a second timer; at 16 ms per tick the spinner
    // redraws about 60 times a second.
    if (!m_timerId)
        m_timerId = startTimer(16);
}

void LoadingLayer::hideEvent(QHideEvent *event)
{
    OverlayLayer::hideEvent(event);
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void LoadingLayer::timerEvent(QTimerEvent *event)
{
    // Timers other than the spinner's go to the base class.
    if (event->timerId() != m_timerId)
        return OverlayLayer::timerEvent(event);
    // At 6 degrees per 16 ms tick, one turn takes 60 ticks, about 0.96 s.
    m_angle = (m_angle + 6) % 360;
    update();
}
