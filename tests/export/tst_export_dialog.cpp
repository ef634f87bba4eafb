/*
 * Drives the export dialog through the overlay host against a fresh database and a temporary home
 * per test. Tags "exp", "alt" and "vrf" name the export dialog, the alert and the confirmation.
 * The folder opener is swapped for a recorder. A manual clock controls the delayed focus, so
 * focus, written files and the opened-folder list can all be checked without a file manager.
 */
#include "await_task.h"
#include "db_helper.h"
#include "export_dialog.h"
#include "export_files.h"
#include "finish_flows.h"
#include "manual_clock.h"
#include "overlay_host.h"
#include "pdf_probe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Only visible labels count, and their text must match exactly.
bool showsText(QWidget *root, const QString &text)
{
    const QList<QLabel *> labels = root->findChildren<QLabel *>();
    return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->isVisible() && l->text() == text; });
}

// Returns the first visible push button with this exact text, or nullptr.
QPushButton *buttonIn(QWidget *root, const QString &text)
{
    const QList<QPushButton *> buttons = root->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

} // namespace

class TstExportDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_home = std::make_unique<QTemporaryDir>();
        // The Downloads folder of the standard paths lies under $HOME.
        qputenv("HOME", QFile::encodeName(m_home->path()));
        // This clears the variable so that no location is taken from the surrounding environment.
        qunsetenv("XDG_CONFIG_HOME");
    }

    void init()
    {
        m_dbDir = std::make_unique<QTemporaryDir>();
        QVERIFY(await(db.init(m_dbDir->path())));
        // Deleting the home clears exports from the previous test; mkpath then recreates the home
        // along with Downloads.
        QDir(m_home->path()).removeRecursively();
        QVERIFY(QDir().mkpath(downloads()));
        m_window = new QWidget;
        m_window->resize(900, 640);
        m_field = new QLineEdit(m_window);
        m_host = OverlayHost::install(m_window);
        m_clock = std::make_shared<ManualClock>();
        m_host->setClock(m_clock);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_field->setFocus();
        m_opened.clear();
        // Records every folder the code asks to open instead of launching anything.
        setFolderOpener([this](const QString &folder) { m_opened.append(folder); });
    }

    void cleanup()
    {
        // The window goes first. Queued flows then finish with a flush, both hooks are reset and
        // the database is closed, so the next init() opens a new one.
        delete m_window;
        finishQueuedFlows([this] { db.flush(); });
        setFolderOpener({});
        setDownloadsLocator({});
        db.close();
    }

    void missingArticleAlerts()
    {
        // A fresh database has no article 4242. The task is kept in a local so its coroutine lives
        // until the test ends.
        auto task = showExportDialog(4242);
        QTRY_VERIFY(m_host->isShown(u"alt"_s));
        QVERIFY(showsText(m_host, u"文章不存在"_s));
        QVERIFY(!m_host->isShown(u"exp"_s));
    }

    void noDownloadsFolderAlerts_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addRow("standard paths give none") << false;
        QTest::addRow("folder is not there") << true;
    }
    void noDownloadsFolderAlerts()
    {
        QFETCH(bool, missing);
        // There are two ways to have no folder: the locator returns an empty path, or the folder
        // has been deleted.
        if (missing)
            QVERIFY(QDir(downloads()).removeRecursively());
        else
            setDownloadsLocator([] { return QString(); });
        const qint64 id = await(db.saveArticle({Article::autoId, u"题"_s, u"文"_s}));
        auto task = showExportDialog(id);
        QTRY_VERIFY(m_host->isShown(u"alt"_s));
        QVERIFY(showsText(m_host, u"无法获取保存位置目录"_s));
        QVERIFY(!m_host->isShown(u"exp"_s));
    }

    void exportWritesAsksAndGivesTheFocusBack_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("extension");
        QTest::addRow("txt") << u"exportTxt"_s << u".txt"_s;
        QTest::addRow("pdf") << u"exportPdf"_s << u".pdf"_s;
    }
    void exportWritesAsksAndGivesTheFocusBack()
    {
        QFETCH(QString, button);
        QFETCH(QString, extension);
        // The title's ":", "/" and "?" are all characters that the file name replaces with "-".
        const qint64 id = await(db.saveArticle({Article::autoId, u"问:答/集?"_s, u"正文一行\n第二行"_s}));
        auto task = showExportDialog(id);
        QTRY_VERIFY(m_host->isShown(u"exp"_s));
        QVERIFY(showsText(m_host, u"导出文章"_s));
        QVERIFY(showsText(m_host, u"多次导出会覆盖同名文件，请注意保存。"_s));
        QVERIFY(buttonIn(m_host, u"导出为 纯文本  (.txt 文件)"_s));
        QVERIFY(buttonIn(m_host, u"导出为 PDF文档 (.pdf 文件)"_s));
        auto *back = m_host->findChild<QPushButton *>(u"exportBack"_s);
        QVERIFY(back);
        // The focus reaches the back button only after 100 ms of the manual clock.
        QVERIFY(QApplication::focusWidget() != back);
        m_clock->advance(100);
        QCOMPARE(QApplication::focusWidget(), back);

        auto *start = m_host->findChild<QPushButton *>(button);
        // The clicked button holds the focus, so the confirmation hands the focus back to it when
        // it closes.
        start->setFocus();
        QTest::mouseClick(start, Qt::LeftButton);
        // Loading shows at once on the click. The test then waits for the question, by which time
        // loading is off and the export dialog is still underneath.
        QVERIFY(m_host->isLoading());
        QTRY_VERIFY(m_host->isShown(u"vrf"_s));
        QVERIFY(!m_host->isLoading());
        QVERIFY(m_host->isShown(u"exp"_s));
        // The question names the title as written, the file its cleaned name.
        QVERIFY(showsText(m_host, u"导出完成，文件名为 问:答/集?"_s + extension + u" \n是否打开所在文件夹？"_s));
        QVERIFY(QFile::exists(joinDir(downloads(), u"问-答-集-"_s + extension)));
        QTest::mouseClick(buttonIn(m_host, u"确认"_s), Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{downloads()});
        QCOMPARE(QApplication::focusWidget(), start);

        // Return on the back button closes the export dialog, and the focus returns to the field
        // it was opened from.
        QTest::keyClick(back, Qt::Key_Return);
        QVERIFY(!m_host->isShown(u"exp"_s));
        QCOMPARE(QApplication::focusWidget(), m_field);
    }

    void failedWriteAlertsAndAsksNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("prefix");
        QTest::addRow("txt") << u"exportTxt"_s << u"导出为txt文件错误，"_s;
        QTest::addRow("pdf") << u"exportPdf"_s << u"导出为PDF文件错误，"_s;
    }
    void failedWriteAlertsAndAsksNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, prefix);
        // A name no file system takes: the system refuses to write it.
        const qint64 id = await(db.saveArticle({Article::autoId, u"长"_s.repeated(300), u"正文"_s}));
        auto task = showExportDialog(id);
        QTRY_VERIFY(m_host->isShown(u"exp"_s));
        QTest::mouseClick(m_host->findChild<QPushButton *>(button), Qt::LeftButton);
        QTRY_VERIFY(m_host->isShown(u"alt"_s));
        QVERIFY(!m_host->isLoading());
        QVERIFY(!m_host->isShown(u"vrf"_s));
        bool found = false;
        const QList<QLabel *> labels = m_host->findChildren<QLabel *>();
        // The message must carry some reason after its prefix.
        for (QLabel *label : labels)
            found = found || (label->text().startsWith(prefix) && label->text().size() > prefix.size());
        QVERIFY(found);
        QVERIFY(QDir(downloads()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void linkOpensTheDownloadsFolder()
    {
        const qint64 id = await(db.saveArticle({Article::autoId, u""_s, u"只有正文"_s}));
        auto task = showExportDialog(id);
        QTRY_VERIFY(m_host->isShown(u"exp"_s));
        QVERIFY(showsText(m_host, u"【空标题】"_s));
        auto *sentence = m_host->findChild<QLabel *>(u"exportFolderSentence"_s);
        QVERIFY(sentence);
        QVERIFY(sentence->text().contains(u"下载目录"_s));
        // Emitting the signal directly stands for a click on the link named "downloads".
        Q_EMIT sentence->linkActivated(u"downloads"_s);
        QCOMPARE(m_opened, QStringList{downloads()});
        QVERIFY(QDir(downloads()).isEmpty()); // nothing was written by it
    }

private:
    // This is the Downloads folder under the temporary home set in initTestCase().
    QString downloads() const { return m_home->path() + u"/Downloads"_s; }

    DbHelper &db = DbHelper::instance();
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    QWidget *m_window = nullptr;
    QLineEdit *m_field = nullptr;
    OverlayHost *m_host = nullptr;
    std::shared_ptr<ManualClock> m_clock;
    QStringList m_opened;
};

QTEST_MAIN(TstExportDialog)
#include "tst_export_dialog.moc"
