#pragma once

#include <QProxyStyle>

// The toolkit's own style, but with the menu bar's overflow arrows drawn from the icon font (the stock
// arrows are pictures, and reading a picture of unnamed format makes Qt load every image-format plugin
// on the system first: several milliseconds before the first frame for a button almost never shown), and
// tool tips as plates in the palette's tool tip colours with no frame.
class AppStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
