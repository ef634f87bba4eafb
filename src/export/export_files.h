#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The outcome of writing one export file.
struct ExportResult {
    bool ok = false;
    QString path;  // the file written, or the one that could not be
    QString error; // the system's reason when not ok
};

// The stored title, or "【空标题】" when it is empty.
QString displayTitle(const QString &title);
// The display title with each character that Windows forbids in file names replaced by "-"; nothing else.
QString cleanFileName(const QString &displayTitle);
// folder + name with exactly one separator between them, in the platform's own separators.
QString joinDir(const QString &folder, const QString &name);

// Blocking writers, run on a worker. The file appears only complete: it is written under a temporary name
// in the same folder and renamed into place, so a failed export leaves an earlier file as it was.
ExportResult writeTxtFile(const QString &title, const QString &content, const QString &folder);
ExportResult writePdfFile(const QString &title, const QString &content, const QString &folder,
                          const QString &fontFamily);

// The family of the bundled font the PDF embeds; empty when it could not be loaded. UI thread.
QString pdfFontFamily();

// The writers on a worker thread; title is the display title. Completes on the calling thread.
QCoro::Task<ExportResult> saveStr2TxtFile(QString title, QString content, QString folder);
QCoro::Task<ExportResult> saveStr2PDFFile(QString title, QString content, QString folder);
