/*
 * Streams one installer to "<path>.part" through HttpMgr and renames it to the final path on
 * success. run() creates the folder, starts the HttpDownload, awaits it, and maps its end to this
 * class's End, removing the partial file on every other end. cancel() may come before or during
 * run(). The destructor removes the partial file only when the transfer was still running.
 */
#include "installer_download.h"

#include "http_mgr.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

InstallerDownload::InstallerDownload(QUrl url, QString path, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_path(std::move(path))
{
}

InstallerDownload::~InstallerDownload()
{
    // Stops the transfer and waits until its file is closed, so that the partial file can go.
    m_transfer.reset();
    if (m_running)
        QFile::remove(partialPath(m_path));
}

QCoro::Task<InstallerDownload::Result> InstallerDownload::run()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        co_return Result{End::OtherError, u"无法创建目录 "_s + QDir::toNativeSeparators(folder)};
    // A cancel before the transfer exists only sets the flag, which is checked here, so run() ends
    // Cancelled without starting anything.
    if (m_cancelRequested)
        co_return Result{End::Cancelled, {}};
    m_transfer = HttpMgr::instance().download(m_url, partialPath(m_path), maxBytes, progressIntervalMs);
    if (!m_transfer)
        co_return Result{End::TransferError, u"网络未就绪"_s};
    connect(m_transfer.get(), &HttpDownload::progress, this, &InstallerDownload::progress);
    // m_running is true only while the transfer is awaited, so the destructor deletes the partial
    // file only for an interrupted transfer.
    m_running = true;
    QCoro::Task<HttpDownload::Result> transfer = m_transfer->run();
    const HttpDownload::Result ended = co_await transfer;
    m_running = false;

    Result result;
    switch (ended.end) {
    case HttpDownload::End::Done:
        // QFile::rename refuses an existing target, which is why an old installer at the path is
        // removed before the rename.
        result = {End::Done, {}};
        // The finished installer replaces one left from before.
        if (QFile::exists(m_path) && !QFile::remove(m_path)) {
            result = {End::OtherError, u"无法替换 "_s + QDir::toNativeSeparators(m_path)};
        } else {
            QFile partial(partialPath(m_path));
            if (!partial.rename(m_path))
                result = {End::OtherError, partial.errorString()};
        }
        break;
    case HttpDownload::End::Cancelled:
        result = {End::Cancelled, {}};
        break;
    case HttpDownload::End::TransferError:
        result = {End::TransferError, ended.message};
        break;
    case HttpDownload::End::FileError:
        // A file error during the transfer is reported to callers as OtherError, with the
        // transfer's message.
        result = {End::OtherError, ended.message};
        break;
    }
    if (result.end != End::Done) {
        // Runs for every end but Done, including a failed rename after a complete transfer.
        QFile::remove(partialPath(m_path));
        qDebug().noquote() << "Download of" << m_url.toDisplayString() << "ended:" << result.message;
    }
    co_return result;
}

void InstallerDownload::cancel()
{
    m_cancelRequested = true;
    if (m_transfer)
        m_transfer->cancel();
}
