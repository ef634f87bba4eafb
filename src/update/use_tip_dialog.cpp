/*
 * Builds and shows the usage-tips overlay. tipBody lays out the plain-text lines, the bundled
 * picture and a row with an inline icon. okRow right-aligns the single button, and UseTipDialog
 * wraps both in a KitDialogFrame with a drop shadow. showUseTipDialog sizes the dialog to the host
 * window, shrinks the picture when it would not fit, focuses the button on a deferred call and
 * awaits the host's dialog task. The button and the picture are found again by object name, so
 * those names must stay in step.
 */
#include "use_tip_dialog.h"

#include "app_fonts.h"
#include "bundled_picture.h"
#include "color_scheme.h"
#include "dialog_kit.h"
#include "overlay_host.h"
#include "overlay_tags.h"
#include "state_cells.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Upper bound on the dialog width, used both by the constructor and when the dialog is fitted to
// the window.
constexpr int maxWidth = 1024;

QWidget *tipBody()
{
    // The icon colour is read from the scheme once, when the body is built, so it follows the dark
    // setting of that moment.
    const ColorScheme &scheme = ColorScheme::forDark(isDarkProvider().get());
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const auto text = [layout](const QString &line) {
        QLabel *label = CText(line);
        // Plain text keeps markup-like characters in a line from being read as rich text.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    };
    text(u"最酷的论文写作工具。纯粹专注，快人一步。"_s);

    auto *picture = new QLabel;
    // Named so that showUseTipDialog can find this label and replace its pixmap with a scaled
    // copy.
    picture->setObjectName(u"tipPicture"_s);
    picture->setPixmap(bundledPicture(u":/image/tip_tt.png"_s));
    picture->setContentsMargins(0, 15, 0, 15);
    picture->setAlignment(Qt::AlignLeft);
    layout->addWidget(picture);

    text(u"⚡ 图形按钮鼠标移上去会弹出功能说明。"_s);
    auto *layoutLine = new QWidget;
    auto *lineLayout = new QHBoxLayout(layoutLine);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(0);
    lineLayout->addWidget(CText(u"⚡ 右上角最小化按钮左边是 布局切换"_s));
    auto *icon = new QLabel;
    icon->setObjectName(u"tipLayoutIcon"_s);
    icon->setPixmap(AppFonts::icon(u"dashboard"_s, scheme.onSurface, 16).pixmap(16, 16));
    icon->setFixedSize(16, 16);
    lineLayout->addWidget(icon);
    lineLayout->addWidget(CText(u" 按钮，可切换为纯记事本和素材集。"_s));
    lineLayout->addStretch(1);
    layout->addWidget(layoutLine);
    text(u"⚡ 关键词输入框左边是 搜索模式 按钮，可切换为精确搜索和广泛搜索。"_s);
    text(u"⚡ 文章会自动保存在本地数据库，不会丢失，编辑区右上角按钮导出为文件。"_s);
    layout->addSpacing(15);
    text(u"所有文章都仅在本地保存，不会上传到服务器，请安心使用！"_s);
    text(u"登录后右下角按钮可提交使用反馈，我们会及时查看的~"_s);
    text(u"目前为公测状态，如有问题请联系我们（邮箱在 帮助-关于 菜单中哦）😊"_s);
    return body;
}

QWidget *okRow(QPushButton *ok)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 15, 0, 0);
    layout->addStretch(1);
    layout->addWidget(ok);
    ok->setObjectName(u"useTipOk"_s);
    return row;
}

} // namespace

UseTipDialog::UseTipDialog(QWidget *parent)
    : KitDialogFrame(u"使用说明 & Tips ✨"_s, {tipBody()}, okRow(cFilledButton(u"好的，这就试试"_s)), parent)
{
    setObjectName(u"useTipDialog"_s);
    // Recovers the button through the name okRow gave it; if the names ever differ, m_ok stays
    // null.
    m_ok = findChild<QPushButton *>(u"useTipOk"_s);
    setMaximumWidth(maxWidth);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
    connect(m_ok, &QPushButton::clicked, this, [] {
        if (OverlayHost *host = OverlayHost::instance())
            host->dismiss(OverlayTag::useTip);
    });
}

QCoro::Task<> showUseTipDialog()
{
    OverlayHost *host = OverlayHost::instance();
    if (!host)
        co_return;
    auto *dialog = new UseTipDialog;
    // 30 units from the window's sides and 50 from its top and bottom, at most 1024 wide.
    if (QWidget *window = host->hostedWindow()) {
        // For example, a 1200 by 800 window gives a width of min(1024, 1140) = 1024 and a height
        // of at most 700. std::max keeps both values at zero or above for a very small window.
        dialog->setFixedWidth(std::min(maxWidth, std::max(0, window->width() - 60)));
        dialog->setMaximumHeight(std::max(0, window->height() - 100));
        // The picture shrinks with a narrow window rather than being cut off at the right.
        const int room = dialog->width() - 2 * 15 - 20;
        auto *picture = dialog->findChild<QLabel *>(u"tipPicture"_s);
        const QPixmap full = bundledPicture(u":/image/tip_tt.png"_s);
        // setFixedWidth has already resized the dialog. A 600-wide window therefore gives a
        // 540-wide dialog and room = 540 - 30 - 20 = 490. A wider picture is scaled to 490; a
        // narrower one keeps the pixmap tipBody set.
        if (picture && room > 0 && full.width() > room)
            picture->setPixmap(full.scaledToWidth(room, Qt::SmoothTransformation));
    }
    QPointer<QPushButton> ok = dialog->okButton();
    // Focus is set by a zero-delay call on the host clock. The QPointer turns the call into a
    // no-op if the button is gone before it runs.
    host->clock().callAfter(0, ok, [ok] {
        if (ok)
            ok->setFocus(Qt::OtherFocusReason);
    });
    // The coroutine finishes only when the host's task for this dialog does.
    QCoro::Task<> shown = host->showDialog(OverlayTag::useTip, dialog);
    co_await shown;
}
