#include "installer_download.h"

#include "http_mgr.h"

#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 chunkBytes = 256 * 1024;
// What Qt keeps of the body before we read it: memory stays flat even when the UI falls behind.
constexpr qint64 readBufferBytes = 4 * 1024 * 1024;

} // namespace

InstallerDownload::InstallerDownload(QUrl url, QString path, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_path(std::move(path))
{
}

InstallerDownload::~InstallerDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
}

QCoro::Task<InstallerDownload::Result> InstallerDownload::run()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        co_return Result{End::OtherError, u"无法创建目录 "_s + QDir::toNativeSeparators(folder)};
    m_file.setFileName(partialPath(m_path));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return Result{End::OtherError, m_file.errorString()};
    if (m_cancelRequested) {
        m_file.close();
        m_file.remove();
        co_return Result{End::Cancelled, {}};
    }

    QNetworkReply *reply = HttpMgr::instance().getUrl(m_url);
    if (!reply) {
        m_file.close();
        m_file.remove();
        co_return Result{End::TransferError, u"网络未就绪"_s};
    }
    m_reply = reply;
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &InstallerDownload::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &InstallerDownload::onReadyRead);
    m_sinceReport.start();

    co_await qCoro(reply).waitForFinished();
    if (!m_failure && reply->error() == QNetworkReply::NoError)
        onReadyRead(); // whatever is still buffered

    Result result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_failure) {
        result = *m_failure;
    } else if (m_cancelRequested) {
        result = {End::Cancelled, {}};
    } else if (reply->error() != QNetworkReply::NoError) {
        result = {End::TransferError, reply->errorString()};
    } else if (status.isValid() && status.toInt() != 200) {
        result = {End::TransferError, u"HTTP "_s + QString::number(status.toInt())};
    } else if (m_total >= 0 && m_received != m_total) {
        result = {End::TransferError, u"文件不完整"_s};
    } else {
        result = {End::Done, {}};
    }
    m_reply = nullptr;
    reply->deleteLater();

    if (result.end == End::Done) {
        if (!m_file.flush()) {
            result = {End::OtherError, m_file.errorString()};
        } else {
            m_file.close();
            // The finished installer replaces one left from before.
            if (QFile::exists(m_path) && !QFile::remove(m_path))
                result = {End::OtherError, u"无法替换 "_s + QDir::toNativeSeparators(m_path)};
            else if (!m_file.rename(m_path))
                result = {End::OtherError, m_file.errorString()};
        }
    }
    if (result.end != End::Done) {
        m_file.close();
        QFile::remove(partialPath(m_path));
        qDebug().noquote() << "Download of" << m_url.toDisplayString() << "ended:" << result.message;
    }
    co_return result;
}

void InstallerDownload::cancel()
{
    m_cancelRequested = true;
    if (m_reply)
        m_reply->abort();
}

void InstallerDownload::onMetaData()
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_total = length.isValid() ? length.toLongLong() : -1;
    if (m_total > maxBytes)
        fail(End::TransferError, u"文件超过 2 GB"_s);
}

void InstallerDownload::onReadyRead()
{
    if (!m_reply || m_failure)
        return;
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(chunkBytes);
        if (chunk.isEmpty())
            break;
        m_received += chunk.size();
        // A server that sends more than it announced, or more than any installer, is not trusted further.
        if ((m_total >= 0 && m_received > m_total) || m_received > maxBytes) {
            fail(End::TransferError, u"文件大小超出预期"_s);
            return;
        }
        if (m_file.write(chunk) != chunk.size()) {
            fail(End::OtherError, m_file.errorString());
            return;
        }
    }
    report(m_total >= 0 && m_received >= m_total);
}

void InstallerDownload::fail(End end, const QString &message)
{
    if (!m_failure)
        m_failure = Result{end, message};
    if (m_reply)
        m_reply->abort();
}

void InstallerDownload::report(bool force)
{
    if (!force && m_reported && m_sinceReport.elapsed() < progressIntervalMs)
        return;
    m_reported = true;
    m_sinceReport.restart();
    Q_EMIT progress(m_received, m_total);
}
