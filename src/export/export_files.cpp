/*
 * Writes an article to a .txt or .pdf file in a folder through QSaveFile. openFile opens the
 * temporary file and records its path, the writer fills it, and commitFile either renames it into
 * place or discards it when an error was recorded. The two save functions run these writers on a
 * QtConcurrent worker and resume the caller when the future completes.
 */
#include "export_files.h"

#include "app_fonts.h"
#include "export_texts.h"
#include "pdf_article.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFontDatabase>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

ExportResult commitFile(QSaveFile &file, ExportResult result)
{
    // Any recorded error discards the temporary file, so an earlier file of that name stays as it
    // was.
    if (!result.error.isEmpty()) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        // The rename can still fail; ok then stays false and path names the target.
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

ExportResult openFile(QSaveFile &file)
{
    ExportResult result;
    // The path is set before opening, so even a failed open reports which file it concerned.
    result.path = file.fileName();
    // Opening fails only for a folder we cannot write; the reason comes from the system.
    if (!file.open(QIODevice::WriteOnly))
        result.error = file.errorString();
    return result;
}

} // namespace

QString displayTitle(const QString &title)
{
    return title.isEmpty() ? ExportTexts::emptyTitle() : title;
}

QString cleanFileName(const QString &displayTitle)
{
    // The nine characters Windows forbids in file names; "a/b:c" becomes "a-b-c" and the length is
    // unchanged.
    static const QString forbidden = u"\\/:*?\"<>|"_s;
    QString name = displayTitle;
    for (QChar &c : name) {
        if (forbidden.contains(c))
            c = u'-';
    }
    return name;
}

QString joinDir(const QString &folder, const QString &name)
{
    const QString native = QDir::toNativeSeparators(folder);
    // This avoids a doubled separator: on Windows "C:/Downloads/" and "C:/Downloads" both give
    // "C:\Downloads\name".
    if (native.endsWith(QDir::separator()))
        return native + name;
    return native + QDir::separator() + name;
}

ExportResult writeTxtFile(const QString &title, const QString &content, const QString &folder)
{
    QSaveFile file(joinDir(folder, cleanFileName(title) + u".txt"_s));
    ExportResult result = openFile(file);
    if (!result.error.isEmpty())
        return result;
    // The text is written as UTF-8 with no byte-order mark. A short write records the error, and
    // commitFile then cancels the file.
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size())
        result.error = file.errorString();
    return commitFile(file, result);
}

ExportResult writePdfFile(const QString &title, const QString &content, const QString &folder,
                          const QString &fontFamily)
{
    QSaveFile file(joinDir(folder, cleanFileName(title) + u".pdf"_s));
    ExportResult result;
    result.path = file.fileName();
    // The font first: a missing font must not leave even a temporary file behind.
    if (fontFamily.isEmpty() || !QFontDatabase::hasFamily(fontFamily)) {
        result.error = ExportTexts::fontMissing();
        return result;
    }
    result = openFile(file);
    if (!result.error.isEmpty())
        return result;
    // writeArticlePdf reports its own failure as text; a device error is checked only when it
    // reported none.
    result.error = writeArticlePdf(&file, title, content, fontFamily);
    if (result.error.isEmpty() && file.error() != QFileDevice::NoError)
        result.error = file.errorString();
    return commitFile(file, result);
}

QString pdfFontFamily()
{
    return AppFonts::textFamily();
}

QCoro::Task<ExportResult> saveStr2TxtFile(QString title, QString content, QString folder)
{
    QFuture<ExportResult> future = QtConcurrent::run(
        [title = std::move(title), content = std::move(content), folder = std::move(folder)] {
            return writeTxtFile(title, content, folder);
        });
    // Awaiting the QFuture resumes this coroutine once the worker has returned its result.
    co_return co_await future;
}

QCoro::Task<ExportResult> saveStr2PDFFile(QString title, QString content, QString folder)
{
    // Loaded here: the font database registers application fonts on the UI thread; laying text out with
    // them (QTextLayout, QPdfWriter) is safe on a worker.
    const QString family = pdfFontFamily();
    QFuture<ExportResult> future = QtConcurrent::run(
        [title = std::move(title), content = std::move(content), folder = std::move(folder), family] {
            return writePdfFile(title, content, folder, family);
        });
    co_return co_await future;
}
