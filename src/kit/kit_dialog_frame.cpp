/*
 * Builds the kit's dialog card: a title, the caller's widgets stacked without spacing in a
 * frameless scroll area, and an optional footer. Title and footer get fixed vertical policies,
 * while the scroll area gets stretch 1 and a minimum height of 1, so any shortage of height comes
 * out of the body. Size hints are summed from the title, the body layout and the footer rather
 * than taken from the scroll area. The card therefore asks for the height that shows the whole
 * body, and it scrolls only when given less. An event filter on the body forwards its layout
 * requests as updateGeometry, and the palette and fill follow the dark-mode cell.
 */
#include "kit_dialog_frame.h"

#include "color_scheme.h"
#include "dialog_kit.h"
#include "state_cells.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The width from sizeHint never drops below this; minimumSizeHint's width is min(280, 200), which
// is 200.
constexpr int minWidth = 280;
constexpr int spacing = 14;
const QMargins frameMargins(22, 20, 22, 16);

// A widget whose height depends on its width, such as a wrapping label, reports its height at that
// width; any other widget reports its preferred height.
int heightOf(const QWidget *w, int width)
{
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}
} // namespace

KitDialogFrame::KitDialogFrame(const QString &title, const QList<QWidget *> &children, QWidget *footer,
                               QWidget *parent)
    : FocusScope(parent), m_footer(footer)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(frameMargins);
    m_layout->setSpacing(spacing);

    m_title = cDialogTitile(title);
    m_layout->addWidget(m_title);

    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // Null entries are skipped, so callers may pass optional widgets.
    for (QWidget *child : children) {
        if (child)
            bodyLayout->addWidget(child);
    }
    m_body->installEventFilter(this);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false); // setWidget turned it on; the card shows through
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The body absorbs any shortage of height; title and actions keep theirs.
    m_scroll->setMinimumHeight(1);
    // With fixed vertical policies on the title and footer, the scroll area (stretch 1) is the
    // only part that grows or shrinks.
    m_title->setSizePolicy(m_title->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    m_layout->addWidget(m_scroll, 1);

    if (m_footer) {
        m_footer->setSizePolicy(m_footer->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        m_layout->addWidget(m_footer);
    }

    applyTheme();
    isDarkProvider().observe(this, [this] { applyTheme(); });
}

void KitDialogFrame::applyTheme()
{
    // Texts without a colour of their own follow the card's theme, whatever the window behind uses.
    setPalette(ColorScheme::forDark(isDarkProvider().get()).toPalette());
    update();
}

int KitDialogFrame::heightForWidth(int width) const
{
    // Example: width 400 gives inner 356; with title 24, body 100 and footer 36, the result is
    // 20+16+24+14+100+14+36 = 224.
    const int inner = std::max(0, width - frameMargins.left() - frameMargins.right());
    int h = frameMargins.top() + frameMargins.bottom() + heightOf(m_title, inner) + spacing;
    QLayout *bodyLayout = m_body->layout();
    // The body's layout is measured, not the scroll area, so the result is the height at which
    // nothing scrolls.
    h += bodyLayout->hasHeightForWidth() ? bodyLayout->totalHeightForWidth(inner) : bodyLayout->totalSizeHint().height();
    if (m_footer)
        h += spacing + heightOf(m_footer, inner);
    return h;
}

QSize KitDialogFrame::sizeHint() const
{
    int inner = std::max(m_title->sizeHint().width(), m_body->layout()->totalSizeHint().width());
    if (m_footer)
        inner = std::max(inner, m_footer->sizeHint().width());
    // Room for the scroll bar, should the body need it.
    inner += m_scroll->verticalScrollBar()->sizeHint().width();
    // The horizontal margins add 44, and a narrow result is raised to 280.
    const int width = std::max(minWidth, inner + frameMargins.left() + frameMargins.right());
    return {width, heightForWidth(width)};
}

QSize KitDialogFrame::minimumSizeHint() const
{
    // Keeps room for the title, the footer and 24 units of body; the rest of the body is reached
    // by scrolling.
    int h = frameMargins.top() + frameMargins.bottom() + m_title->minimumSizeHint().height() + spacing + 24;
    if (m_footer)
        h += spacing + m_footer->minimumSizeHint().height();
    return {std::min(minWidth, 200), h};
}

bool KitDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll area keeps the body's size changes to itself; the host must hear of them to re-centre.
    if (watched == m_body && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return FocusScope::eventFilter(watched, event);
}

void KitDialogFrame::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = ColorScheme::forDark(isDarkProvider().get());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.surfaceContainerHigh);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
