/*
 * Holds the update dialog's body widget and the flow behind it. The first view shows version,
 * notes and the later and update buttons. Pressing update checks the address, offers an installer
 * already on disk through a second dialog, or downloads it with progress; install verifies the
 * signature before opening the file. The view is held in m_downloading and m_downloaded, and
 * redraw() sets every control's visibility from them, so each state change is followed by
 * redraw(). showUpdateDialog wraps the widget in a KitDialogFrame and hands that frame the footer
 * row.
 */
#include "update_dialog.h"

#include "color_scheme.h"
#include "dialog_kit.h"
#include "installer_download.h"
#include "installer_path.h"
#include "installer_verifier.h"
#include "kit_dialog_frame.h"
#include "overlay_host.h"
#include "overlay_tags.h"
#include "state_cells.h"
#include "update_hooks.h"
#include "update_texts.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr double bytesPerMb = 1024.0 * 1024.0;

// The leading stretch pushes the widgets to the right; top adds space above the row.
QWidget *row(const QList<QWidget *> &widgets, int top = 0)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, top, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return w;
}

// Does nothing when no overlay host exists.
void dismiss(const QString &tag)
{
    if (OverlayHost *host = OverlayHost::instance())
        host->dismiss(tag);
}

} // namespace

UpdateDialog::UpdateDialog(UpdateInfo info, bool isAuto, QWidget *parent)
    : QWidget(parent), m_info(std::move(info)), m_isAuto(isAuto)
{
    const ColorScheme &scheme = ColorScheme::forDark(isDarkProvider().get());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    QLabel *version = CText({}, {.size = 13});
    version->setObjectName(u"updateVersion"_s);
    version->setTextFormat(Qt::RichText);
    // The version is HTML-escaped because this label is rich text; the notes below are shown as
    // plain text instead.
    version->setText(u"版本号: <span style=\"color: %1;\">V%2</span>"_s.arg(scheme.secondary.name(),
                                                                             m_info.version.toHtmlEscaped()));
    layout->addWidget(version);
    layout->addWidget(CText(u"更新内容"_s, {.size = 13}));

    QLabel *desc = CText(m_info.desc, {.color = scheme.secondary});
    desc->setObjectName(u"updateDesc"_s);
    desc->setTextFormat(Qt::PlainText);
    desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    desc->setTextInteractionFlags(Qt::TextSelectableByMouse);
    desc->setContentsMargins(12, 10, 12, 10);
    auto *descScroll = new QScrollArea;
    descScroll->setObjectName(u"updateDescBox"_s);
    descScroll->setWidget(desc);
    descScroll->setWidgetResizable(true);
    descScroll->setFrameShape(QFrame::NoFrame);
    // The automatic dialog also shows the note below, and its notes box is 20 pixels shorter.
    descScroll->setFixedHeight(m_isAuto ? 120 : 140);
    // The second rule makes the viewport and the label transparent, so the rounded container
    // background shows through.
    descScroll->setStyleSheet(u"QScrollArea#updateDescBox { background: %1; border-radius: 12px; }"
                              " QScrollArea#updateDescBox > QWidget > QWidget { background: transparent; }"_s
                                  .arg(scheme.secondaryContainer.name()));
    layout->addWidget(descScroll);

    m_autoNote = CText(u"自动检测更新仅在每天第一次使用时触发，\n可通过顶栏菜单中的 帮助->检查更新 来手动检测"_s,
                       {.size = 11});
    m_autoNote->setObjectName(u"updateAutoNote"_s);
    layout->addWidget(m_autoNote);

    m_progressBox = new QWidget;
    auto *progressLayout = new QVBoxLayout(m_progressBox);
    progressLayout->setContentsMargins(0, 4, 0, 0);
    progressLayout->setSpacing(4);
    m_bar = new QProgressBar;
    // A 0–1000 range gives per-mille steps; redraw maps m_progress 0.4567 to 456.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    m_bar->setStyleSheet(u"QProgressBar { background: %1; border: none; border-radius: 2px; }"
                         " QProgressBar::chunk { background: %2; border-radius: 2px; }"_s
                             .arg(scheme.secondaryContainer.name(), scheme.primary.name()));
    progressLayout->addWidget(m_bar);
    auto *stateRow = new QHBoxLayout;
    m_state = CText({}, {.size = 12});
    m_counter = CText({}, {.size = 12});
    stateRow->addWidget(m_state);
    stateRow->addStretch(1);
    stateRow->addWidget(m_counter);
    progressLayout->addLayout(stateRow);
    layout->addWidget(m_progressBox);

    m_later = cTextButton(u"下次再说"_s);
    m_update = cFilledButton(u"立即更新"_s);
    m_cancel = cTextButton(u"取消"_s);
    m_back = cTextButton(u"返回"_s);
    m_install = cFilledButton(u"立即安装"_s);
    // The footer row is not added to this layout; showUpdateDialog passes it to the frame.
    m_footer = row({m_later, m_update, m_cancel, m_back, m_install}, 12);

    connect(m_later, &QPushButton::clicked, this, [] { dismiss(OverlayTag::update); });
    connect(m_update, &QPushButton::clicked, this, [this] { startDownloadFlow(); });
    connect(m_cancel, &QPushButton::clicked, this, &UpdateDialog::cancelDownload);
    connect(m_back, &QPushButton::clicked, this, &UpdateDialog::backToFirstView);
    connect(m_install, &QPushButton::clicked, this, [this] { install(); });
    // The first redraw shows the first view: later and update visible, the progress box hidden.
    redraw();
}

UpdateDialog::~UpdateDialog()
{
    // Only a weak reference is held, so destroying the dialog cancels a running download without
    // ending its lifetime.
    if (auto download = m_download.lock())
        download->cancel();
}

QString UpdateDialog::counterText() const
{
    // Two decimals each: 5 MiB of 20 MiB reads "5.00/20.00MB".
    return u"%1/%2MB"_s.arg(m_receivedMb, 0, 'f', 2).arg(m_totalMb, 0, 'f', 2);
}

void UpdateDialog::redraw()
{
    // The footer belongs to the frame: its buttons follow the same state.
    m_autoNote->setVisible(m_isAuto && !m_downloading);
    // Three views follow from the flags: neither set is the first view; downloading alone shows
    // cancel and a disabled install; both set shows back and an enabled install.
    m_progressBox->setVisible(m_downloading);
    m_bar->setValue(int(m_progress * 1000));
    m_state->setText(m_downloaded ? u"下载完成"_s : u"下载中..."_s);
    m_counter->setText(counterText());
    m_later->setVisible(!m_downloading);
    m_update->setVisible(!m_downloading);
    m_cancel->setVisible(m_downloading && !m_downloaded);
    m_back->setVisible(m_downloading && m_downloaded);
    m_install->setVisible(m_downloading);
    m_install->setEnabled(m_downloaded);
    Q_EMIT redrawn();
}

QCoro::Task<> UpdateDialog::startDownloadFlow()
{
    // A second press during a download is ignored.
    if (m_downloading)
        co_return;
    // In strict mode an invalid address has no https scheme and is refused by the next check.
    const QUrl url(m_info.url, QUrl::StrictMode);
    if (url.scheme() != u"https"_s) {
        qDebug().noquote() << "Refused installer address" << m_info.url;
        UpdateSys::toast(UpdateTexts::notHttps());
        co_return;
    }
    const std::optional<QString> path = InstallerPath::forUrl(UpdateSys::tempDir(), url);
    if (!path) {
        qDebug().noquote() << "Refused installer file name in" << m_info.url;
        UpdateSys::toast(UpdateTexts::badFileName());
        co_return;
    }
    m_installerPath = *path;
    // An installer already at the path is offered for installing instead of being downloaded
    // again.
    if (QFileInfo::exists(m_installerPath)) {
        QCoro::Task<> ready = showInstallerReadyDialog();
        co_await ready;
        co_return;
    }

    m_progress = 0;
    m_receivedMb = 0;
    m_totalMb = 0;
    m_downloading = true;
    m_downloaded = false;
    redraw();
    // Owned by this flow, not by the dialog: the transfer ends cleanly even if the dialog goes first.
    auto download = std::make_shared<InstallerDownload>(url, m_installerPath);
    m_download = download;
    QPointer<UpdateDialog> self(this);
    // The dialog is the receiver's context, so progress reports stop reaching it once it is
    // destroyed.
    connect(download.get(), &InstallerDownload::progress, this, &UpdateDialog::onProgress);
    // A named task: GCC 12 may destroy temporaries of a co_await expression twice.
    QCoro::Task<InstallerDownload::Result> transfer = download->run();
    const InstallerDownload::Result result = co_await transfer;
    // Done shows nothing here; completion is shown by the progress report for the last byte.
    switch (result.end) {
    case InstallerDownload::End::Done:
        break;
    case InstallerDownload::End::Cancelled:
        UpdateSys::toast(UpdateTexts::cancelled());
        break;
    case InstallerDownload::End::TransferError:
        UpdateSys::toast(UpdateTexts::transferError() + result.message);
        break;
    case InstallerDownload::End::OtherError:
        UpdateSys::toast(UpdateTexts::otherError() + result.message);
        break;
    }
    // The reference is cleared only if it still names this flow's download: after a cancel, a new
    // press can start another download before this one ends.
    if (self && self->m_download.lock() == download)
        self->m_download.reset();
}

void UpdateDialog::onProgress(qint64 received, qint64 total)
{
    // A report that arrives after cancel or back is dropped.
    if (!m_downloading)
        return; // cancelled: the first view is back
    // Without an announced size no fraction can be shown; the bar and counter stay as they are.
    if (total <= 0) {
        UpdateSys::toast(UpdateTexts::noSize());
        return;
    }
    // 3 MiB of 12 gives progress 0.25 and "3.00/12.00MB"; min keeps the bar full if more arrives
    // than was announced.
    m_downloaded = received >= total;
    m_progress = std::min(1.0, double(received) / double(total));
    m_receivedMb = double(received) / bytesPerMb;
    m_totalMb = double(total) / bytesPerMb;
    redraw();
}

// The first view returns at once; the download's Cancelled end then shows its toast from
// startDownloadFlow.
void UpdateDialog::cancelDownload()
{
    if (auto download = m_download.lock())
        download->cancel();
    m_downloading = false;
    m_downloaded = false;
    redraw();
}

// The downloaded file stays, so the next update press finds it and opens the installer-ready
// dialog.
void UpdateDialog::backToFirstView()
{
    m_downloading = false;
    m_downloaded = false;
    redraw();
}

QCoro::Task<> UpdateDialog::install()
{
    // A copy, so a later change of m_installerPath during the awaits does not change which file is
    // checked and opened.
    const QString path = m_installerPath;
    // Empty when no flow has set a path yet.
    if (path.isEmpty()) {
        UpdateSys::toast(UpdateTexts::noPath());
        co_return;
    }
    const QUrl url(m_info.url);
    // Checked against the original address; the libsodium verifier fetches the signature from that
    // address plus ".sig".
    QCoro::Task<bool> check = UpdateSys::verifier().verify(path, url);
    const bool verified = co_await check;
    if (!verified) {
        qDebug().noquote() << "Installer" << path << "failed its signature check; not started";
        UpdateSys::toast(UpdateTexts::notVerified());
        co_return;
    }
    // The file opener hands the path over as one item; no command interpreter reads it.
    if (!UpdateSys::openFile(QUrl::fromLocalFile(path))) {
        UpdateSys::toast(UpdateTexts::notOpened());
        co_return;
    }
    UpdateSys::toast(UpdateTexts::launching());
}

QCoro::Task<> UpdateDialog::showInstallerReadyDialog()
{
    const ColorScheme &scheme = ColorScheme::forDark(isDarkProvider().get());
    const QString path = m_installerPath;
    const QString folder = QFileInfo(path).absolutePath();

    QLabel *name = CText(u" 文件名："_s + QFileInfo(path).fileName(), {.color = QColor(Qt::gray), .size = 13});
    name->setObjectName(u"installerName"_s);
    name->setTextFormat(Qt::PlainText);
    QLabel *link = CText({}, {.size = 13});
    link->setObjectName(u"installerFolderLink"_s);
    link->setTextFormat(Qt::RichText);
    link->setText(u"<a href=\"folder\" style=\"color: %1; text-decoration: underline;\">打开安装包下载目录</a>"_s.arg(
        scheme.primary.name()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link opens the folder holding the installer.
    connect(link, &QLabel::linkActivated, link, [folder] { UpdateSys::openFile(QUrl::fromLocalFile(folder)); });

    auto *again = cTextButton(u"重新下载"_s);
    again->setObjectName(u"installerAgain"_s);
    auto *back = cTextButton(u"返回"_s);
    back->setObjectName(u"installerBack"_s);
    auto *install = cFilledButton(u"立即安装"_s);
    install->setObjectName(u"installerInstall"_s);
    QPointer<UpdateDialog> self(this);
    // The file is removed before the flow restarts, so startDownloadFlow does not find it again
    // and downloads it afresh; the QPointer skips the restart if the dialog is gone.
    connect(again, &QPushButton::clicked, this, [self, path] {
        QFile::remove(path);
        dismiss(OverlayTag::installerReady);
        if (self)
            self->startDownloadFlow();
    });
    connect(back, &QPushButton::clicked, back, [] { dismiss(OverlayTag::installerReady); });
    connect(install, &QPushButton::clicked, this, [this] { this->install(); });

    const QList<QWidget *> children{CText(u"安装包已下载，是否立即安装？"_s),
                                    CText(u"如果显示文件损坏等类似错误，请选择重新下载"_s), name, link,
                                    row({again, back, install}, 12)};
    const QString title = u"安装包已下载"_s;
    QCoro::Task<> shown = showCDialog(OverlayTag::installerReady, title, children);
    co_await shown;
}

QCoro::Task<> showUpdateDialog(UpdateInfo info, bool isAuto)
{
    OverlayHost *host = OverlayHost::instance();
    // Without an overlay host nothing is shown.
    if (!host)
        co_return;
    auto *dialog = new UpdateDialog(std::move(info), isAuto);
    auto *frame = new KitDialogFrame(UpdateTexts::dialogTitle(), {dialog}, dialog->footer());
    frame->setObjectName(u"updateDialog"_s);
    frame->setMinimumWidth(400);
    QPointer<QPushButton> update = dialog->updateButton();
    // Delayed focus on the update button; the QPointer makes the call do nothing if the button is
    // gone, and a hidden button is not focused.
    host->clock().callAfter(100, update, [update] {
        if (update && update->isVisible())
            update->setFocus(Qt::OtherFocusReason);
    });
    QCoro::Task<> shown = host->showDialog(OverlayTag::update, frame);
    co_await shown;
}
