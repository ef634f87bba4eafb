/*
 * Builds the about dialog and shows it through the overlay host under the about tag. The dialog
 * holds a circular logo, a centred block with the title and version, a tagline and the footer,
 * then a row of two outlined buttons and a filled back button. The copy button puts the support
 * mail on the clipboard. The site button opens the website through a replaceable URL opener. The
 * back button asks the host to dismiss the overlay that contains it.
 */
#include "dialog_kit.h"

#include "build_settings.h"
#include "bundled_picture.h"
#include "color_scheme.h"
#include "kit_log.h"
#include "overlay_host.h"
#include "overlay_tags.h"
#include "state_cells.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The opener lives in a function-local static, so it exists on first use; setUrlOpener assigns
// into this same object.
UrlOpener &urlOpener()
{
    static UrlOpener opener;
    return opener;
}

bool openUrl(const QUrl &url)
{
    // An empty std::function tests false, so an opener that was never set or was cleared falls
    // through to QDesktopServices.
    if (const UrlOpener &opener = urlOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

QWidget *space(int height)
{
    auto *w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

QPixmap circleLogo(int diameter)
{
    // Without a QGuiApplication the ratio falls back to 1. The backing pixmap has diameter × ratio
    // physical pixels, e.g. 144×144 for 72 at ratio 2, yet it stays 72 logical pixels.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap result(QSize(diameter, diameter) * dpr);
    result.setDevicePixelRatio(dpr);
    // The transparent fill keeps the corners outside the clipped circle see-through.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, diameter, diameter));
    painter.setClipPath(circle);
    const QPixmap logo = bundledPicture(u":/image/logo.png"_s);
    // When the picture cannot be loaded, a solid disc of a fixed colour takes its place. Otherwise
    // the whole logo is scaled into the square and clipped to the circle.
    if (logo.isNull())
        painter.fillPath(circle, QColor::fromRgb(0xFF5722u));
    else
        painter.drawPixmap(QRectF(0, 0, diameter, diameter), logo, QRectF(logo.rect()));
    return result;
}

QString supportMail()
{
    return QString::fromUtf8(BuildSettings::supportMail);
}

QString websiteAddress()
{
    // Puts the https scheme before the configured site name and a trailing slash after it.
    return u"https://"_s + QString::fromUtf8(BuildSettings::website) + u"/"_s;
}

} // namespace

void setUrlOpener(UrlOpener opener)
{
    // Moving in an empty opener clears it, which restores the QDesktopServices default in openUrl.
    urlOpener() = std::move(opener);
}

void goShowAboutDialog()
{
    OverlayHost *host = OverlayHost::instance();
    // With no host, nothing is built; the call is only logged.
    if (!host) {
        qCDebug(lcKit) << "about dialog without an overlay host";
        return;
    }
    // The colours are read once, when the dialog is built.
    const ColorScheme &scheme = ColorScheme::forDark(isDarkProvider().get());

    auto *logo = new QLabel;
    logo->setObjectName(u"aboutLogo"_s);
    logo->setPixmap(circleLogo(72));
    logo->setAlignment(Qt::AlignCenter);

    auto *block = new QWidget;
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(0);
    blockLayout->addWidget(CText(QString::fromUtf8(BuildSettings::appTitle) + u" V"_s + QString::fromUtf8(BuildSettings::appVersion),
                                 {.align = Qt::AlignCenter, .size = 14, .weight = 700}));
    blockLayout->addWidget(space(5));
    blockLayout->addWidget(CText(u"纯粹专注，快人一步"_s, {.align = Qt::AlignCenter, .size = 13}));
    blockLayout->addWidget(space(20));
    blockLayout->addWidget(CText(QString::fromUtf8(BuildSettings::aboutFooter),
                                 {.align = Qt::AlignCenter, .color = scheme.secondary, .size = 11}));

    auto *copyMail = cOutlinedButton(u"复制邮箱"_s);
    auto *visitSite = cOutlinedButton(u"访问官网"_s);
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(5);
    rowLayout->addWidget(copyMail, 1);
    rowLayout->addWidget(visitSite, 1);

    auto *back = cFilledButton(u"返回"_s);

    // The button is the context object, so the connection ends when the button is destroyed.
    QObject::connect(copyMail, &QPushButton::clicked, copyMail, [] {
        // The clipboard takes the text synchronously, so the toast follows a completed write.
        QGuiApplication::clipboard()->setText(supportMail());
        showToast(u"邮箱已复制"_s);
    });
    QObject::connect(visitSite, &QPushButton::clicked, visitSite, [] {
        const QString address = websiteAddress();
        // The failure toast includes the address, so the user can still reach the site by hand.
        if (!openUrl(QUrl(address)))
            showToast(u"无法拉起浏览器，请访问 "_s + address);
    });
    // The host is looked up again at click time rather than captured.
    QObject::connect(back, &QPushButton::clicked, back, [back] {
        if (OverlayHost *h = OverlayHost::instance())
            h->dismissContaining(back);
    });

    // The button takes the focus as the dialog appears.
    back->setFocus(Qt::OtherFocusReason);
    // The children are laid out top to bottom in this order, with fixed-height spacers between
    // them.
    showCDialog(OverlayTag::about, u"关于"_s, {logo, space(10), block, space(10), row, space(8), back, space(5)});
    // If showCDialog destroyed the button (its no-host path deletes the children), the guard turns
    // the second focus call into a no-op.
    QPointer<QPushButton> guard(back);
    if (guard)
        guard->setFocus(Qt::OtherFocusReason);
}
