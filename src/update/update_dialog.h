#pragma once

#include "update_info.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class InstallerDownload;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The body and buttons of the "发现新版本" dialog: what is new, then the download with its progress.
class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    UpdateDialog(UpdateInfo info, bool isAuto, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    const UpdateInfo &info() const { return m_info; }
    bool isAuto() const { return m_isAuto; }
    bool isDownloading() const { return m_downloading; }
    bool isDownloaded() const { return m_downloaded; }
    double progress() const { return m_progress; }
    QString installerPath() const { return m_installerPath; }
    // "12.50/48.03MB"
    QString counterText() const;

    // The button row, shown by the frame below the body.
    QWidget *footer() const { return m_footer; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *installButton() const { return m_install; }
    QProgressBar *progressBar() const { return m_bar; }
    QLabel *stateLabel() const { return m_state; }
    QLabel *counterLabel() const { return m_counter; }

    // "立即更新": the installer-ready dialog when the file is already there, otherwise the download.
    QCoro::Task<> startDownloadFlow();
    // "取消": stops the download and goes back to the first view.
    void cancelDownload();
    // "返回": back to the first view after a completed download.
    void backToFirstView();
    // "立即安装": checks the installer's signature, then hands it to the system.
    QCoro::Task<> install();

Q_SIGNALS:
    void redrawn();

private:
    void redraw();
    void onProgress(qint64 received, qint64 total);
    QCoro::Task<> showInstallerReadyDialog();

    UpdateInfo m_info;
    bool m_isAuto = false;
    bool m_downloading = false;
    bool m_downloaded = false;
    double m_progress = 0;
    double m_receivedMb = 0;
    double m_totalMb = 0;
    QString m_installerPath;
    std::weak_ptr<InstallerDownload> m_download; // the cancel handle

    QLabel *m_autoNote = nullptr;
    QWidget *m_progressBox = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_footer = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_install = nullptr;
};

// Shows the update dialog (tag "update") and completes when it is closed.
QCoro::Task<> showUpdateDialog(UpdateInfo info, bool isAuto = false);
