#include "app_style.h"

#include "app_fonts.h"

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
