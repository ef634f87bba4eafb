/*
 * Builds the kit's dialog pieces: labels in the application font with optional eliding, buttons
 * tagged by kind, framed dialogs, the alert, the confirmation and the in-dialog error box. Every
 * dialog is shown through the OverlayHost singleton. Each show function logs and returns early
 * when there is no host. Buttons close their dialog by asking the host, looked up at click time,
 * to dismiss the overlay that contains them.
 */
#include "dialog_kit.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "kit_dialog_frame.h"
#include "kit_log.h"
#include "overlay_host.h"
#include "overlay_tags.h"
#include "state_cells.h"
#include "theme_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// ARGB colour shared by the error box's border, icon and text.
constexpr QRgb errorRed = 0xFFEF5350;

// A one-line label that ends in the elide mode when the text does not fit.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, Qt::TextElideMode mode) : QLabel(text), m_mode(mode)
    {
        // The Ignored horizontal policy lets layouts squeeze the label below its text width, which
        // is what makes eliding happen.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    QSize minimumSizeHint() const override
    {
        const QSize hint = QLabel::minimumSizeHint();
        // The minimum width is at most two ellipsis widths, so layouts may shrink the label almost
        // to nothing.
        return {std::min(hint.width(), fontMetrics().horizontalAdvance(u"…"_s) * 2), hint.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        // The text is elided again to the current content width on every paint. TextSingleLine
        // keeps any newline from starting a second line.
        const QString shown = fontMetrics().elidedText(text(), m_mode, area.width());
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
    }

private:
    Qt::TextElideMode m_mode;
};

QPushButton *kitButton(const QString &text, const char *kind)
{
    auto *button = new QPushButton(text);
    // Records the kind ("filled", "outlined" or "text") as a dynamic property on the button.
    button->setProperty("kind", QString::fromLatin1(kind));
    button->setFont(AppFonts::oppo());
    button->setCursor(Qt::PointingHandCursor);
    // Enter and Space press a focused kit button, in a dialog or not.
    button->setAutoDefault(true);
    return button;
}

QWidget *actionsRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The leading stretch pushes the buttons to the right end of the row.
    layout->addStretch(1);
    for (QPushButton *button : buttons)
        layout->addWidget(button);
    return row;
}

QWidget *messageFrame(const QString &message, QWidget *footer)
{
    auto *text = CText(message);
    auto *frame = new KitDialogFrame(u"提示"_s, {text}, footer);
    frame->setMaximumWidth(440);
    return frame;
}

} // namespace

QLabel *CText(const QString &text, const CTextOptions &options)
{
    // There are three cases. With overflow absent, a plain QLabel is made and it wraps. With
    // ElideNone, a plain QLabel is made that stays unwrapped. Any other mode gives an ElidedLabel.
    QLabel *label = options.overflow && *options.overflow != Qt::ElideNone
        ? new ElidedLabel(text, *options.overflow)
        : new QLabel(text);
    // Plain text format keeps markup in a message from being rendered.
    label->setTextFormat(Qt::PlainText);
    if (!options.overflow)
        label->setWordWrap(true);
    QFont font = AppFonts::oppo();
    // A size of zero or less keeps the font's own size; fractions are rounded, e.g. 13.6 becomes
    // 14 pixels.
    if (options.size && *options.size > 0)
        font.setPixelSize(qRound(*options.size));
    if (options.weight)
        font.setWeight(QFont::Weight(*options.weight));
    label->setFont(font);
    if (options.align)
        label->setAlignment(*options.align);
    if (options.color)
        ThemeStyle::setPaletteColor(label, QPalette::WindowText, *options.color);
    return label;
}

QWidget *cDialogTitile(const QString &title)
{
    return CText(title, {.size = 18, .weight = 700});
}

QWidget *cDialogFrame(const QString &title, const QList<QWidget *> &children)
{
    return new KitDialogFrame(title, children);
}

QCoro::Task<> showCDialog(const QString &tag, const QString &title, const QList<QWidget *> &children)
{
    OverlayHost *host = OverlayHost::instance();
    if (!host) {
        qCDebug(lcKit).noquote() << "dialog" << tag << "without an overlay host";
        // Without a host, nothing would take the children, so they are deleted here.
        qDeleteAll(children);
        co_return;
    }
    co_await host->showDialog(tag, cDialogFrame(title, children));
}

QCoro::Task<> showAlertDialog(const QString &message)
{
    OverlayHost *host = OverlayHost::instance();
    if (!host) {
        qCDebug(lcKit).noquote() << "alert without an overlay host:" << message;
        co_return;
    }
    auto *confirm = cFilledButton(u"确认"_s);
    QWidget *frame = messageFrame(message, actionsRow({confirm}));
    QObject::connect(confirm, &QPushButton::clicked, frame, [confirm] {
        if (OverlayHost *h = OverlayHost::instance())
            h->dismissContaining(confirm);
    });
    // The focus is set from a timer because the co_await below does not resume until the alert
    // closes. The timer is tied to confirm, so it is dropped if the button is gone by then.
    QTimer::singleShot(100, confirm, [confirm] { confirm->setFocus(Qt::OtherFocusReason); });
    co_await host->showDialog(OverlayTag::alert, frame);
}

void showVerifyDialog(const QString &message, std::function<void()> onConfirm)
{
    OverlayHost *host = OverlayHost::instance();
    if (!host) {
        qCDebug(lcKit).noquote() << "confirmation without an overlay host:" << message;
        return;
    }
    auto *cancel = cTextButton(u"取消"_s);
    auto *confirm = cFilledButton(u"确认"_s);
    QWidget *frame = messageFrame(message, actionsRow({cancel, confirm}));
    QObject::connect(cancel, &QPushButton::clicked, frame, [cancel] {
        if (OverlayHost *h = OverlayHost::instance())
            h->dismissContaining(cancel);
    });
    // The shared flag makes onConfirm run at most once, even after a second click before the frame
    // goes away.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(confirm, &QPushButton::clicked, frame, [confirm, answered, action = std::move(onConfirm)] {
        if (*answered)
            return;
        *answered = true;
        if (OverlayHost *h = OverlayHost::instance())
            h->dismissContaining(confirm);
        // Closed first, so the action may open another dialog, even another confirmation.
        if (action)
            action();
    });
    // Not awaited: the function returns while the dialog is still open, and the focus then goes to
    // confirm.
    host->showDialog(OverlayTag::verify, frame);
    confirm->setFocus(Qt::OtherFocusReason);
}

QWidget *inDialogErrMsg(const QString &message)
{
    const QColor red = QColor::fromRgba(errorRed);
    auto *outer = new QWidget;
    auto *outerLayout = new QVBoxLayout(outer);
    // The 15-pixel top margin separates the error box from the fields above it.
    outerLayout->setContentsMargins(0, 15, 0, 0);
    outerLayout->setSpacing(0);

    auto *box = new QFrame;
    box->setObjectName(u"inDialogErrMsg"_s);
    // The object-name selector keeps the border rule on this frame only, not on its child widgets.
    box->setStyleSheet(u"QFrame#inDialogErrMsg { border: 1px solid %1; border-radius: 4px; }"_s.arg(red.name()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(5);

    auto *icon = new QLabel;
    icon->setPixmap(AppFonts::icon(u"error_outline"_s, red, 16).pixmap(16, 16));
    icon->setFixedSize(16, 16);
    // The icon is top-aligned, so it stays beside the first line when the message wraps.
    row->addWidget(icon, 0, Qt::AlignTop);

    QLabel *text = CText(message, {.color = red, .size = 13});
    text->setObjectName(u"inDialogErrMsgText"_s);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text, 1);

    outerLayout->addWidget(box);
    return outer;
}

QColor getEditTextContainerBgColor(bool dark)
{
    const ColorScheme &scheme = ColorScheme::forDark(isDarkProvider().get());
    if (dark)
        return scheme.secondaryContainer.isValid() ? scheme.secondaryContainer : scheme.secondary;
    return scheme.onSecondary;
}

QPushButton *cFilledButton(const QString &text)
{
    return kitButton(text, "filled");
}

QPushButton *cOutlinedButton(const QString &text)
{
    return kitButton(text, "outlined");
}

QPushButton *cTextButton(const QString &text)
{
    return kitButton(text, "text");
}
