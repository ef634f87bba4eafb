/*
 * Wraps the platform style with three changes. The menu bar's two overflow arrows come from the
 * icon font, tool tip backgrounds become a flat fill in the palette's tool tip colour, and tool
 * tips get wider padding. Every other icon, primitive and metric is passed to the base style.
 */
#include "app_style.h"

#include "app_fonts.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

using namespace Qt::StringLiterals;

QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    switch (which) {
    case SP_ToolBarHorizontalExtensionButton:
        return AppFonts::glyphIcon(u"chevron_right"_s);
    case SP_ToolBarVerticalExtensionButton:
        return AppFonts::glyphIcon(u"expand_more"_s);
    default:
        return QProxyStyle::standardIcon(which, option, widget);
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    // Filled and returned without calling the base, so no tool tip frame or border is drawn.
    if (element == PE_PanelTipLabel) {
        painter->fillRect(option->rect, option->palette.toolTipBase());
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Qt's tool tip label: besides the frame width above, 8 more at the sides and 4 above and below.
    if (widget->inherits("QTipLabel"))
        widget->setContentsMargins(8, 4, 8, 4);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // The frame width that the margins set in polish add to; nothing is drawn in it except the
    // fill above.
    if (metric == PM_ToolTipLabelFrameWidth)
        return 8;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
