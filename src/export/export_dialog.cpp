/*
 * Builds the export dialog and runs the exports it offers. showExportDialog reads the article and
 * checks the Downloads folder. It then shows a dialog whose two buttons each start exportAs with
 * copies of title, content and folder. exportAs writes the file on a worker under the host's
 * loading overlay, then shows an alert or a question whose answer opens the folder. The folder
 * lookup and the folder opener are replaceable function objects, kept in function-local statics
 * and empty until set.
 */
#include "export_dialog.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "db_helper.h"
#include "dialog_kit.h"
#include "export_files.h"
#include "export_texts.h"
#include "overlay_host.h"
#include "state_cells.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The overlay tag under which the dialog is shown and by which the back button dismisses it.
const QString exportTag = u"exp"_s;

DownloadsLocator &downloadsLocator()
{
    static DownloadsLocator locator;
    return locator;
}

FolderOpener &folderOpener()
{
    static FolderOpener opener;
    return opener;
}

QString downloadsFolder()
{
    // An empty std::function means no replacement is in place, so the system's Downloads location
    // is used; setting an empty one restores this default.
    if (downloadsLocator())
        return downloadsLocator()();
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

void openFolder(const QString &folder)
{
    if (folderOpener()) {
        folderOpener()(folder);
        return;
    }
    // A failed open is only logged; the user is shown nothing.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qDebug().noquote() << "No file opener took" << folder;
}

enum class Format { Txt, Pdf };

// Takes everything by value: the dialog may be gone by the time the file is written.
QCoro::Task<> exportAs(Format format, QString title, QString content, QString folder)
{
    const bool txt = format == Format::Txt;
    ExportResult result;
    {
        if (OverlayHost *host = OverlayHost::instance())
            host->showLoading();
        // The guard ends the loading overlay when this block is left. It is therefore gone before
        // the alert or question below, and it also ends if the coroutine is destroyed while
        // waiting.
        const auto loading = qScopeGuard([] {
            if (OverlayHost *host = OverlayHost::instance())
                host->dismissLoading();
        });
        // A named task: GCC 12 may destroy temporaries of a co_await expression twice.
        QCoro::Task<ExportResult> task = txt ? saveStr2TxtFile(title, content, folder)
                                             : saveStr2PDFFile(title, content, folder);
        result = co_await task;
    }
    if (!result.ok) {
        qDebug().noquote() << "Export to" << result.path << "failed:" << result.error;
        // The fixed prefix ends in a comma, so the system's reason reads as the end of the same
        // sentence.
        showAlertDialog((txt ? ExportTexts::txtFailed() : ExportTexts::pdfFailed()) + result.error);
        co_return;
    }
    // The question carries the display title and the extension. Answering yes opens the folder,
    // which the closure holds by value.
    showVerifyDialog(ExportTexts::done(title, txt ? u".txt"_s : u".pdf"_s), [folder] { openFolder(folder); });
}

QWidget *titleLine(const QString &title, const ColorScheme &scheme)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(5);
    auto *icon = new QLabel;
    icon->setPixmap(AppFonts::icon(u"article"_s, scheme.secondary, 15).pixmap(15, 15));
    icon->setFixedSize(15, 15);
    layout->addWidget(icon);
    QLabel *text = CText(title, {.color = scheme.secondary, .overflow = Qt::ElideRight, .size = 12});
    text->setObjectName(u"exportTitle"_s);
    // Stretch 1 gives the title all of the row's spare width, and the elision works within that
    // width.
    layout->addWidget(text, 1);
    return row;
}

QLabel *folderSentence(const QString &folder, const ColorScheme &scheme)
{
    // Both visible pieces are HTML-escaped because the label is rich text. The href is only a
    // marker and is never opened.
    const QString link = u"<a href=\"downloads\" style=\"color: %1; text-decoration: underline;\">%2</a>"_s
                             .arg(scheme.primary.name(), ExportTexts::downloadsLink().toHtmlEscaped());
    QLabel *label = CText({}, {.size = 13});
    label->setObjectName(u"exportFolderSentence"_s);
    label->setTextFormat(Qt::RichText);
    label->setText(ExportTexts::savedInBefore().toHtmlEscaped() + link + ExportTexts::savedInAfter().toHtmlEscaped());
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external links off, a click emits linkActivated instead of going to the desktop, and
    // the handler opens the folder whatever the href says.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [folder] { openFolder(folder); });
    return label;
}

} // namespace

void setDownloadsLocator(DownloadsLocator locator)
{
    downloadsLocator() = std::move(locator);
}

void setFolderOpener(FolderOpener opener)
{
    folderOpener() = std::move(opener);
}

QCoro::Task<> showExportDialog(qint64 id)
{
    const std::optional<Article> article = co_await DbHelper::instance().getArticle(id);
    // A missing article shows the alert and ends without a dialog.
    if (!article) {
        co_await showAlertDialog(ExportTexts::noArticle());
        co_return;
    }
    const QString folder = downloadsFolder();
    // A folder that is not there is no place to save in either.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        co_await showAlertDialog(ExportTexts::noFolder());
        co_return;
    }
    OverlayHost *host = OverlayHost::instance();
    // Without a host there is no dialog and no message.
    if (!host)
        co_return;

    const ColorScheme &scheme = ColorScheme::forDark(isDarkProvider().get());
    // The display title is both what the dialog shows and what names the file; an empty stored
    // title becomes the placeholder for both.
    const QString title = displayTitle(article->title);
    const QString content = article->content;

    QLabel *note = CText(ExportTexts::overwriteNote(), {.size = 13});
    auto *txt = cOutlinedButton(ExportTexts::asTxt());
    txt->setObjectName(u"exportTxt"_s);
    auto *pdf = cOutlinedButton(ExportTexts::asPdf());
    pdf->setObjectName(u"exportPdf"_s);
    // The lambda holds copies, so each click starts an export that keeps its own data after this
    // coroutine and the dialog are gone.
    QObject::connect(txt, &QPushButton::clicked, txt, [title, content, folder] {
        exportAs(Format::Txt, title, content, folder);
    });
    QObject::connect(pdf, &QPushButton::clicked, pdf, [title, content, folder] {
        exportAs(Format::Pdf, title, content, folder);
    });

    auto *buttons = new QWidget;
    auto *buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 14, 0, 0);
    buttonsLayout->setSpacing(8);
    buttonsLayout->addWidget(txt);
    buttonsLayout->addWidget(pdf);

    auto *back = cFilledButton(ExportTexts::back());
    back->setObjectName(u"exportBack"_s);
    // Back only dismisses the dialog by its tag, which lets the awaited showCDialog below
    // complete.
    QObject::connect(back, &QPushButton::clicked, back, [] {
        if (OverlayHost *h = OverlayHost::instance())
            h->dismiss(exportTag);
    });
    auto *backRow = new QWidget;
    auto *backLayout = new QHBoxLayout(backRow);
    backLayout->setContentsMargins(0, 14, 0, 0);
    backLayout->addStretch(1);
    backLayout->addWidget(back);

    // The focus change is scheduled on the host's clock before the dialog is shown, so it runs
    // once back is inside the shown dialog.
    host->clock().callAfter(100, back, [back] { back->setFocus(Qt::OtherFocusReason); });
    // A named list: GCC 12 cannot keep a braced list alive across a co_await.
    const QList<QWidget *> children{titleLine(title, scheme), folderSentence(folder, scheme), note, buttons, backRow};
    co_await showCDialog(exportTag, ExportTexts::dialogTitle(), children);
}
