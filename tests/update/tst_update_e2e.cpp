// The update check, download and install against the reference service hosting a signed installer.
#include "manual_clock.h"

#include "dialog_kit.h"
#include "http_mgr.h"
#include "installer_download.h"
#include "installer_verifier.h"
#include "overlay_host.h"
#include "overlay_tags.h"
#include "update_check.h"
#include "update_dialog.h"
#include "update_hooks.h"
#include "update_texts.h"
#include "use_tip_dialog.h"

#include "build_settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <sodium.h>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The installer's file name as published to the service. installerPath() places it under the
// qirsen folder of the current test's temporary directory, and fileRequests() looks up its fetch
// count by this name.
const QString installerName = u"yanqi-setup-9.0.0.exe"_s;

// Posts a release description to the service's test endpoint, a path relative to the base URL set
// in initTestCase, and blocks until the answer arrives. A failed post fails the test with the
// response body as the message.
void publish(Json desc)
{
    const HttpResult result = QCoro::waitFor(HttpMgr::instance().post(u"../test/update"_s, desc, false, true, false));
    QVERIFY2(result.ok, result.data.dump().c_str());
}

// verNum is taken as Json rather than int so that manualCheck and autoCheck can publish a quoted
// number or a fraction as well as a whole number.
void publishInstaller(qint64 size, const Json &verNum = 9000)
{
    publish(Json{{"version", "9.0.0"}, {"ver_num", verNum}, {"desc", "更快的导出\n新的主题"},
                 {"file", installerName.toStdString()}, {"size", size}});
}

// With YANQI_SCREENSHOT_DIR set, saves what the window shows, for a person to look at.
void shot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("YANQI_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + u'/' + name + u".png"_s);
}

// Reads the service's statistics and returns the count stored under "files/<name>". A failed
// request or a missing key gives 0, so after a stats reset with no fetch yet the result is 0.
int fileRequests(const QString &name)
{
    const HttpResult result = QCoro::waitFor(HttpMgr::instance().get(u"../test/stats"_s, true));
    const std::string key = "files/" + name.toStdString();
    return result.ok && result.data.contains(key) ? result.data[key].get<int>() : 0;
}

// Makes a fresh crypto_sign key pair and returns only the public half, in standard base64. The
// secret half is never used, so a signature made by the service cannot verify against this key.
QByteArray otherPublicKey()
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // sodium_base64_ENCODED_LEN counts the terminating NUL, so QByteArray(b64) stops at the end of
    // the encoded text.
    char b64[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
    return QByteArray(b64);
}

} // namespace

// Every test function, and every data row, gets a fresh window, OverlayHost, ManualClock and
// temporary directory from init(). The update hooks send toasts and file opens into m_toasts and
// m_opened instead of showing or launching anything.
class TstUpdateE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void manualCheck_data();
    void manualCheck();
    void autoCheck_data();
    void autoCheck();
    void downloadsAndInstalls();
    void cancelLeavesNoFile();
    void downloadWithoutSize();
    void existingInstallerShortcut();
    void refusedSignature_data();
    void refusedSignature();
    void hostileAddressRefused_data();
    void hostileAddressRefused();
    void focusReturnsAfterDialogs();

private:
    UpdateDialog *shownDialog() const;
    UpdateDialog *openDialog(bool isAuto = false);
    void downloadToEnd(UpdateDialog *dialog);
    QString installerPath() const { return m_temp->path() + u"/qirsen/"_s + installerName; }

    // Owns the whole widget tree. m_field and m_host point into it and are valid only between
    // init() and cleanup().
    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_field = nullptr;
    OverlayHost *m_host = nullptr;
    // Shared with the host. Tests advance it by hand so that clock-driven overlay steps run when
    // the test chooses.
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<QTemporaryDir> m_temp;
    // Holds the update hooks' toasts and, through the presenter set in initTestCase, HTTP failure
    // notices. A test that compares it to one message therefore also shows that no request failed.
    QStringList m_toasts;
    QList<QUrl> m_opened;
};

void TstUpdateE2e::initTestCase()
{
    // Test mode points QStandardPaths at test locations, so the run does not touch a real user's
    // files.
    QStandardPaths::setTestModeEnabled(true);
    // sodium_init returns 0 on first use, 1 if already initialised and -1 on failure.
    QVERIFY(sodium_init() >= 0);
    const QString url = qEnvironmentVariable("YANQI_TEST_SERVICE_URL");
    QVERIFY2(!url.isEmpty(), "run under ctest: the reference service fixture sets YANQI_TEST_SERVICE_URL");
    HttpMgr::Options options;
    options.baseUrl = QUrl(url);
    options.extraCaCertPath = qEnvironmentVariable("YANQI_TEST_SERVICE_CA");
    // The service writes and signs installers of many megabytes while we wait.
    options.receiveTimeoutMs = 30000;
    HttpMgr::instance().init(options);
    // Installed once for the whole run. The lambda captures this, and the test object lives until
    // the run ends.
    HttpMgr::instance().setPresenter([this](const HttpResult &failure) { m_toasts.append(failureNotice(failure)); });
}

void TstUpdateE2e::init()
{
    // A fresh directory per test keeps assertions such as "no installer file" and "directory
    // empty" free of earlier downloads.
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_toasts.clear();
    m_opened.clear();
    updateHooks().tempDir = [this] { return m_temp->path(); };
    updateHooks().toast = [this](const QString &message) { m_toasts.append(message); };
    updateHooks().openFile = [this](const QUrl &url) {
        m_opened.append(url);
        return true;
    };
    // The verifier is built from the public key compiled into the build. refusedSignature replaces
    // it to test a key mismatch.
    updateHooks().verifier = std::make_shared<SodiumSigVerifier>(QByteArray(BuildSettings::updatePubKey));

    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 700);
    auto *layout = new QVBoxLayout(m_window.get());
    m_field = new QLineEdit;
    layout->addWidget(m_field);
    layout->addStretch(1);
    m_host = OverlayHost::install(m_window.get());
    m_clock = std::make_shared<ManualClock>();
    m_host->setClock(m_clock);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The field holds focus before any dialog opens, so focusReturnsAfterDialogs can check that
    // focus comes back to it.
    m_field->setFocus();
    QTRY_VERIFY(m_field->hasFocus());
}

void TstUpdateE2e::cleanup()
{
    // The window goes first, taking the host and any open dialog with it. The hooks are reset
    // next, and the directory the tempDir hook pointed at is removed last.
    m_window.reset();
    m_host = nullptr;
    updateHooks() = {};
    m_temp.reset();
}

// Returns null unless the host reports the update overlay as shown. Otherwise it returns the first
// UpdateDialog found among the host's children.
UpdateDialog *TstUpdateE2e::shownDialog() const
{
    if (!m_host->isShown(OverlayTag::update))
        return nullptr;
    return m_host->findChild<UpdateDialog *>();
}

// Fetches "latest" from the service and returns null if UpdateInfo cannot read it. The dialog is
// looked up right after showUpdateDialog returns its task, which is never awaited. The caller gets
// a dialog only if it is already shown by then.
UpdateDialog *TstUpdateE2e::openDialog(bool isAuto)
{
    const std::optional<UpdateInfo> info =
        UpdateInfo::fromJson(QCoro::waitFor(HttpMgr::instance().get(u"latest"_s)).data);
    if (!info)
        return nullptr;
    QCoro::Task<> shown = showUpdateDialog(*info, isAuto);
    Q_UNUSED(shown);
    return shownDialog();
}

// Shared by the tests that need a finished download first. The dialog must be in the downloading
// state as soon as the click returns. Completion may take up to 20 s, and the file on disk is
// checked separately after that.
void TstUpdateE2e::downloadToEnd(UpdateDialog *dialog)
{
    dialog->updateButton()->click();
    QVERIFY(dialog->isDownloading());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isDownloaded(), 20000);
    QTRY_VERIFY(QFile::exists(installerPath()));
}

// From these rows, 1001 acts as the running build's number: an equal or lower number gives the
// up-to-date toast. A number sent as text, or as a fraction, is refused with the parse-failure
// toast. An empty toast means the row expects the dialog.
void TstUpdateE2e::manualCheck_data()
{
    QTest::addColumn<QByteArray>("verNum");
    QTest::addColumn<QString>("toast");
    QTest::newRow("newer") << QByteArray("1002") << QString();
    QTest::newRow("same build") << QByteArray("1001") << UpdateTexts::upToDate();
    QTest::newRow("older") << QByteArray("900") << UpdateTexts::upToDate();
    QTest::newRow("number as text") << QByteArray("\"1002\"") << UpdateTexts::parseFailed();
    QTest::newRow("fraction") << QByteArray("1002.5") << UpdateTexts::parseFailed();
}

void TstUpdateE2e::manualCheck()
{
    QFETCH(QByteArray, verNum);
    QFETCH(QString, toast);
    publishInstaller(1024, Json::parse(verNum.toStdString()));
    QCoro::Task<> check = goCheckUpdateHandly();
    // The loading state must be on as soon as the check starts and must clear before either
    // outcome is checked.
    QVERIFY(m_host->isLoading());
    QTRY_VERIFY(!m_host->isLoading());
    if (toast.isEmpty()) {
        QTRY_VERIFY(shownDialog());
        UpdateDialog *dialog = shownDialog();
        QCOMPARE(dialog->info().verNum, 1002);
        QVERIFY(!dialog->isAuto());
        QVERIFY(m_toasts.isEmpty());
    } else {
        // Exactly one toast is expected, so a failure notice from the HTTP presenter would also
        // fail this row.
        QTRY_COMPARE(m_toasts, QStringList{toast});
        QVERIFY(!m_host->isShown(OverlayTag::update));
    }
}

void TstUpdateE2e::autoCheck_data()
{
    // The same rows, but autoCheck expects no toast in any row: an automatic check shows the
    // dialog or stays silent.
    manualCheck_data();
}

void TstUpdateE2e::autoCheck()
{
    QFETCH(QByteArray, verNum);
    QFETCH(QString, toast);
    publishInstaller(1024, Json::parse(verNum.toStdString()));
    // The check may still be waiting on its dialog when this test ends: the flag outlives the test.
    const auto done = std::make_shared<bool>(false);
    // The coroutine lambda is called at once. It takes the flag by value, so its frame keeps the
    // bool alive even if the check finishes after the test has returned.
    [](std::shared_ptr<bool> flag) -> QCoro::Task<> {
        QCoro::Task<> check = goCheckUpdateAuto();
        co_await check;
        *flag = true;
    }(done);
    if (toast.isEmpty()) {
        QTRY_VERIFY(shownDialog());
        UpdateDialog *dialog = shownDialog();
        QVERIFY(dialog->isAuto());
        QVERIFY(dialog->findChild<QLabel *>(u"updateAutoNote"_s)->isVisible());
        // The automatic dialog's description box is 120 high. The manual dialog's box is 140
        // (checked in downloadsAndInstalls).
        QCOMPARE(dialog->findChild<QScrollArea *>(u"updateDescBox"_s)->height(), 120);
        shot(m_window.get(), u"update_auto"_s);
    } else {
        // For rows that expect no dialog, the test waits for the whole check to finish before
        // asserting that nothing was shown.
        QTRY_VERIFY(*done);
        QVERIFY(!m_host->isShown(OverlayTag::update));
    }
    QVERIFY(m_toasts.isEmpty());
}

void TstUpdateE2e::downloadsAndInstalls()
{
    // 3 MiB + 5 KiB = 3,150,848 bytes. The counter shows 3.00/3.00MB because 5 KiB is about 0.0049
    // MB, which rounds away at two decimals.
    const qint64 size = 3 * 1024 * 1024 + 5 * 1024;
    publishInstaller(size);
    UpdateDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel *>(u"updateDesc"_s)->text(), u"更快的导出\n新的主题"_s);
    QVERIFY(!dialog->findChild<QLabel *>(u"updateAutoNote"_s)->isVisible());
    QCOMPARE(dialog->findChild<QScrollArea *>(u"updateDescBox"_s)->height(), 140);

    QList<double> progress;
    // Progress is sampled on each redraw, and std::is_sorted later checks that it never went down
    // during the transfer.
    connect(dialog, &UpdateDialog::redrawn, this, [&] { progress.append(dialog->progress()); });
    dialog->updateButton()->click();
    QVERIFY(dialog->cancelButton()->isVisible());
    QVERIFY(dialog->installButton()->isVisible());
    QVERIFY(!dialog->installButton()->isEnabled());
    QCOMPARE(dialog->stateLabel()->text(), u"下载中..."_s);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isDownloaded(), 20000);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(dialog->progress(), 1.0);
    QCOMPARE(dialog->progressBar()->value(), dialog->progressBar()->maximum());
    QCOMPARE(dialog->counterLabel()->text(), u"3.00/3.00MB"_s);
    QCOMPARE(dialog->stateLabel()->text(), u"下载完成"_s);
    QVERIFY(dialog->installButton()->isEnabled());
    QVERIFY(dialog->backButton()->isVisible());
    QVERIFY(!dialog->cancelButton()->isVisible());
    QTRY_COMPARE(QFileInfo(installerPath()).size(), size);
    // A finished download leaves only the final file; the partial file that InstallerDownload
    // names is gone.
    QVERIFY(!QFile::exists(InstallerDownload::partialPath(installerPath())));
    QCOMPARE(dialog->installerPath(), QDir::toNativeSeparators(installerPath()));
    shot(m_window.get(), u"update_downloaded"_s);

    dialog->installButton()->click();
    QTRY_COMPARE(m_toasts, QStringList{UpdateTexts::launching()});
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(installerPath())});
    // Launching the installer does not close the update overlay.
    QVERIFY(m_host->isShown(OverlayTag::update));

    // Back takes the dialog out of the finished state and shows the update button again.
    dialog->backButton()->click();
    QVERIFY(!dialog->isDownloading());
    QVERIFY(dialog->updateButton()->isVisible());
}

void TstUpdateE2e::cancelLeavesNoFile()
{
    // 24 MiB keeps the transfer running long enough for a redraw to arrive mid-transfer.
    publishInstaller(24 * 1024 * 1024);
    UpdateDialog *dialog = openDialog();
    QVERIFY(dialog);
    // Cancel at the first progress report, while the transfer runs: it always comes before the end.
    bool started = false;
    // started is still false while click() runs, so any redraw emitted inside the click does not
    // cancel. Only redraws after it returns can cancel.
    connect(dialog, &UpdateDialog::redrawn, this, [dialog, &started] {
        if (started && dialog->isDownloading())
            dialog->cancelButton()->click();
    });
    dialog->updateButton()->click();
    started = true;
    // Cancelling must give exactly the cancelled toast and must leave neither the final file nor
    // the partial file behind.
    QTRY_COMPARE_WITH_TIMEOUT(m_toasts, QStringList{UpdateTexts::cancelled()}, 20000);
    QVERIFY(!dialog->isDownloading());
    QVERIFY(dialog->updateButton()->isVisible());
    QVERIFY(!QFile::exists(installerPath()));
    QVERIFY(!QFile::exists(InstallerDownload::partialPath(installerPath())));
}

void TstUpdateE2e::downloadWithoutSize()
{
    // The service sends this file chunked, with no length: the download goes on without a size.
    const QUrl base(qEnvironmentVariable("YANQI_TEST_SERVICE_URL"));
    const QString url = u"https://127.0.0.1:%1/files/"_s.arg(base.port()) + installerName + u"?chunked=1"_s;
    publish(Json{{"version", "9.0.0"}, {"ver_num", 9000}, {"desc", "d"}, {"url", url.toStdString()},
                 {"file", installerName.toStdString()}, {"size", 2 * 1024 * 1024}});
    UpdateDialog *dialog = openDialog();
    QVERIFY(dialog);
    bool installEnabled = false;
    connect(dialog, &UpdateDialog::redrawn, this, [&] { installEnabled |= dialog->installButton()->isEnabled(); });
    dialog->updateButton()->click();
    // The test waits for the file rather than for completion: without a size the dialog is
    // expected never to report the download as finished.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(installerPath()), 20000);
    QVERIFY(!m_toasts.isEmpty());
    // One or more toasts may appear, but every one must be the no-size notice.
    QCOMPARE(m_toasts, QStringList(m_toasts.size(), UpdateTexts::noSize()));
    QCOMPARE(QFileInfo(installerPath()).size(), 2 * 1024 * 1024);
    QVERIFY(dialog->isDownloading());
    QVERIFY(!dialog->isDownloaded());
    QCOMPARE(dialog->progress(), 0.0);
    QVERIFY(!dialog->installButton()->isEnabled());
    // installEnabled is OR-ed on every redraw, so the install button being enabled at any moment
    // during the download fails the test.
    QVERIFY(!installEnabled);
}

void TstUpdateE2e::existingInstallerShortcut()
{
    // Resets the service's request counters so that fileRequests() counts only this test's
    // fetches.
    QCoro::waitFor(HttpMgr::instance().post(u"../test/stats/reset"_s, Json::object(), false, true, false));
    publishInstaller(256 * 1024);
    UpdateDialog *dialog = openDialog();
    QVERIFY(dialog);
    downloadToEnd(dialog);
    dialog->backButton()->click();
    QCOMPARE(fileRequests(installerName), 1);

    // The file is there: every "立即更新" offers it instead of downloading.
    for (int round = 0; round < 2; ++round) {
        dialog->updateButton()->click();
        QTRY_VERIFY(m_host->isShown(OverlayTag::installerReady));
        QVERIFY(!dialog->isDownloading());
        auto *name = m_host->findChild<QLabel *>(u"installerName"_s);
        QCOMPARE(name->text(), u" 文件名："_s + installerName);
        shot(m_window.get(), u"update_installer_ready"_s);
        m_host->findChild<QPushButton *>(u"installerBack"_s)->click();
        QTRY_VERIFY(!m_host->isShown(OverlayTag::installerReady));
    }
    // Still 1: offering the existing installer fetched nothing from the service.
    QCOMPARE(fileRequests(installerName), 1);

    dialog->updateButton()->click();
    QTRY_VERIFY(m_host->isShown(OverlayTag::installerReady));
    // Emitting linkActivated directly stands in for a click on the link. The expected effect is
    // that the qirsen folder, not the file, is opened.
    m_host->findChild<QLabel *>(u"installerFolderLink"_s)->linkActivated(u"folder"_s);
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_temp->path() + u"/qirsen"_s)});
    m_opened.clear();
    m_host->findChild<QPushButton *>(u"installerInstall"_s)->click();
    QTRY_COMPARE(m_toasts, QStringList{UpdateTexts::launching()});
    QVERIFY(m_host->isShown(OverlayTag::installerReady));

    // Choosing to download again dismisses the offer and fetches the file once more, which raises
    // the count to 2.
    m_host->findChild<QPushButton *>(u"installerAgain"_s)->click();
    QTRY_VERIFY(!m_host->isShown(OverlayTag::installerReady));
    QVERIFY(dialog->isDownloading());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isDownloaded(), 20000);
    QTRY_VERIFY(QFile::exists(installerPath()));
    QCOMPARE(fileRequests(installerName), 2);
}

void TstUpdateE2e::refusedSignature_data()
{
    // true overwrites a byte of the downloaded file; false keeps the file intact but swaps in a
    // verifier for an unrelated public key.
    QTest::addColumn<bool>("tamper");
    QTest::newRow("tampered installer") << true;
    QTest::newRow("signature by another key") << false;
}

void TstUpdateE2e::refusedSignature()
{
    QFETCH(bool, tamper);
    publishInstaller(128 * 1024);
    UpdateDialog *dialog = openDialog();
    QVERIFY(dialog);
    downloadToEnd(dialog);
    if (tamper) {
        QFile file(installerPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Offset 1000 lies inside the 128 KiB file, so one byte changes and the size stays the
        // same.
        file.seek(1000);
        file.write("X");
    } else {
        updateHooks().verifier = std::make_shared<SodiumSigVerifier>(otherPublicKey());
    }
    dialog->installButton()->click();
    QTRY_COMPARE(m_toasts, QStringList{UpdateTexts::notVerified()});
    QVERIFY(m_opened.isEmpty());
    // A refused installer is neither opened nor deleted.
    QVERIFY(QFile::exists(installerPath()));
}

void TstUpdateE2e::hostileAddressRefused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("toast");
    const QUrl base(qEnvironmentVariable("YANQI_TEST_SERVICE_URL"));
    const QString origin = u"https://127.0.0.1:%1"_s.arg(base.port());
    // %2F is an encoded slash, so the decoded name would climb out of the download folder.
    QTest::newRow("encoded separators") << origin + u"/files/..%2F..%2Fevil.exe"_s << UpdateTexts::badFileName();
    QTest::newRow("dot dot") << origin + u"/files/.."_s << UpdateTexts::badFileName();
    QTest::newRow("no file name") << origin + u"/files/"_s << UpdateTexts::badFileName();
    QTest::newRow("plain http") << u"http://127.0.0.1:%1/files/"_s.arg(base.port()) + installerName
                                << UpdateTexts::notHttps();
}

void TstUpdateE2e::hostileAddressRefused()
{
    QFETCH(QString, url);
    QFETCH(QString, toast);
    publish(Json{{"version", "9.0.0"}, {"ver_num", 9000}, {"desc", "d"}, {"url", url.toStdString()}});
    UpdateDialog *dialog = openDialog();
    QVERIFY(dialog);
    dialog->updateButton()->click();
    QTRY_COMPARE(m_toasts, QStringList{toast});
    QVERIFY(!dialog->isDownloading());
    // Refusal happens before anything is written, not even the qirsen folder.
    QVERIFY(QDir(m_temp->path()).isEmpty());
}

void TstUpdateE2e::focusReturnsAfterDialogs()
{
    publishInstaller(1024);
    UpdateDialog *dialog = openDialog();
    QVERIFY(dialog);
    // The manual clock is moved on by hand by 100. The test then waits for focus to reach the
    // update button.
    m_clock->advance(100);
    QTRY_VERIFY(dialog->updateButton()->hasFocus());
    shot(m_window.get(), u"update_first_view"_s);
    dialog->laterButton()->click();
    QTRY_VERIFY(!m_host->isShown(OverlayTag::update));
    QTRY_VERIFY(m_field->hasFocus());

    QCoro::Task<> tips = showUseTipDialog();
    auto *tip = m_host->findChild<UseTipDialog *>();
    QVERIFY(tip);
    // advance(0) lets clock-driven steps that are due now run, without moving time on.
    m_clock->advance(0);
    QTRY_VERIFY(tip->okButton()->hasFocus());
    QCOMPARE(tip->okButton()->text(), u"好的，这就试试"_s);
    QVERIFY(!tip->findChild<QLabel *>(u"tipPicture"_s)->pixmap().isNull());
    // The tips dialog must not grow wider than 1024 pixels.
    QVERIFY(tip->width() <= 1024);
    shot(m_window.get(), u"use_tips"_s);
    // Pressing Space on the OK button must close the tips overlay and hand focus back to the
    // field.
    QTest::keyClick(tip->okButton(), Qt::Key_Space);
    QTRY_VERIFY(!m_host->isShown(OverlayTag::useTip));
    QTRY_VERIFY(m_field->hasFocus());
}

QTEST_MAIN(TstUpdateE2e)
#include "tst_update_e2e.moc"
