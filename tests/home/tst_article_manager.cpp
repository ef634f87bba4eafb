/*
 * Tests the article manager overlay that the home page opens over a store in a temporary folder.
 * Each test saves articles, opens the page on one of them and opens the manager through the page's
 * coroutine. It then drives the manager by clicks and direct selection calls and checks the list,
 * preview, clipboard, toasts, overlay tags, focus and which article is current after closing. init
 * gives every test a fresh store, a downloads folder inside the temporary folder and a folder
 * opener that does nothing; cleanup takes these down again in a fixed order.
 */
#include "article_manager_dialog.h"
#include "await_task.h"
#include "body_editor.h"
#include "db_helper.h"
#include "export_dialog.h"
#include "finish_flows.h"
#include "first_use.h"
#include "home_builders.h"
#include "home_page.h"
#include "home_window.h"
#include "kv_keys.h"
#include "manual_clock.h"
#include "overlay_host.h"
#include "top_menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstArticleManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTheFirstArticleAndEnterCloses();
    void rowsShowPlaceholdersAndAClickPreviews();
    void onlyTheLatestSelectionIsPreviewed();
    void copyPutsTitleTwoLineFeedsAndBody_data();
    void copyPutsTitleTwoLineFeedsAndBody();
    void exportOfAnEmptyArticleOnlyToasts();
    void exportOpensTheExportDialogOverTheManager();
    void deleteAsksThenReloadsUntilNothingIsLeft();
    void closingReconcilesTheCurrentArticle_data();
    void closingReconcilesTheCurrentArticle();
    void bothMenuEntriesOpenItAndTheFocusComesBack_data();
    void bothMenuEntriesOpenItAndTheFocusComesBack();

private:
    void openPage(qint64 current);
    void settle();
    ArticleManagerDialog *openManager();
    void confirmDeletion();
    bool showsText(const QString &text) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HomePage> m_page;
    OverlayHost *m_host = nullptr;
    std::shared_ptr<ManualClock> m_clock;
    // Holds the task returned by showManageAtcDialog so it outlives openManager; tests can check
    // isReady after closing to know the manager's closing work has run.
    std::optional<QCoro::Task<>> m_managerTask;
    // One shared store for all tests, which is why init opens it on a new folder and cleanup
    // closes it each time.
    DbHelper &db = DbHelper::instance();
};

void TstArticleManager::initTestCase()
{
    // Qt's test mode points QStandardPaths at test locations instead of the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TstArticleManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(await(db.init(m_dir->path())));
    // Started before today: no first-use question over the page.
    await(db.setKV(KvKey::latestOpenDate, openDateText(QDateTime::currentDateTime())));
    // Export is pointed at a downloads folder created inside the temporary folder, and folder
    // opening becomes a no-op, so exporting writes and opens nothing outside the test.
    QDir().mkpath(m_dir->path() + u"/downloads"_s);
    const QString downloads = m_dir->path() + u"/downloads"_s;
    setDownloadsLocator([downloads] { return downloads; });
    setFolderOpener([](const QString &) {});
}

void TstArticleManager::cleanup()
{
    // The manager's task is dropped before the page that produced it; the host pointer is
    // non-owning and is cleared with the page.
    m_managerTask.reset();
    m_page.reset();
    m_host = nullptr;
    // Queued flows are finished, flushing the store as they go, before the store is closed.
    finishQueuedFlows([this] { db.flush(); });
    db.close();
    // Both hooks go back to empty so a later test does not inherit this test's folder.
    setDownloadsLocator({});
    setFolderOpener({});
}

void TstArticleManager::openPage(qint64 current)
{
    // The current article is chosen by writing the stored key the page reads at start-up, before
    // the page is shown.
    await(db.setKV(u"last_cur_article_id"_s, QString::number(current)));
    QVERIFY(showHomePage(m_page, m_host, m_clock));
    // value_or keeps the retried comparison from reading an empty optional while the page is still
    // loading.
    QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, current);
    settle();
}

void TstArticleManager::settle()
{
    // Eight rounds of flushing and event processing give a chain of queued store reads time to
    // answer; it is a fixed budget, not a wait on a condition.
    for (int i = 0; i < 8; ++i) {
        db.flush();
        QCoreApplication::processEvents();
    }
}

ArticleManagerDialog *TstArticleManager::openManager()
{
    // The dialog is looked up right after the task starts, so it must already be on the host by
    // the time the call returns.
    m_managerTask.emplace(m_page->showManageAtcDialog());
    auto *dialog = m_host->findChild<ArticleManagerDialog *>();
    if (dialog) {
        QSignalSpy loaded(dialog, &ArticleManagerDialog::listLoaded);
        // Returns null on a five-second timeout, as when no dialog was found, so the caller's
        // QVERIFY fails.
        if (!loaded.wait(5000))
            return nullptr;
    }
    return dialog;
}

void TstArticleManager::confirmDeletion()
{
    QPushButton *confirm = nullptr;
    // The last visible button with the confirmation text wins, which skips hidden buttons left
    // over from earlier overlays.
    for (QPushButton *b : m_host->findChildren<QPushButton *>()) {
        if (b->text() == u"确认"_s && b->isVisible())
            confirm = b;
    }
    QVERIFY(confirm);
    confirm->click();
}

bool TstArticleManager::showsText(const QString &text) const
{
    const QList<QLabel *> labels = m_host->findChildren<QLabel *>();
    // Only visible labels with exactly this text count.
    return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->isVisible() && l->text() == text; });
}

// Three articles with the third current: the manager still opens on the first row, and closing it
// changes nothing.
void TstArticleManager::opensOnTheFirstArticleAndEnterCloses()
{
    const qint64 a = await(db.saveArticle({Article::autoId, u"甲"_s, u"甲的正文"_s}));
    await(db.saveArticle({Article::autoId, u"乙"_s, u"乙的正文"_s}));
    const qint64 c = await(db.saveArticle({Article::autoId, u"丙"_s, u"丙的正文"_s}));
    openPage(c);
    ArticleManagerDialog *dialog = openManager();
    QVERIFY(dialog);
    QVERIFY(m_host->isShown(u"atcMgr"_s));
    QCOMPARE(dialog->articles().size(), 3);
    QCOMPARE(dialog->selectedId(), a);
    QCOMPARE(dialog->preview(), u"甲的正文"_s);
    QCOMPARE(dialog->previewView()->toPlainText(), u"甲的正文"_s);
    QCOMPARE(dialog->listView()->currentIndex().row(), 0);
    QVERIFY(showsText(u"文章管理"_s));
    QVERIFY(showsText(u"文章列表"_s));
    QVERIFY(showsText(u"内容预览"_s));
    // Focus reaches the back button only once the hand-stepped clock has moved 100 ms, so it is
    // moved by a timer on the host's clock.
    QVERIFY(QApplication::focusWidget() != dialog->backButton());
    m_clock->advance(100);
    QCOMPARE(QApplication::focusWidget(), dialog->backButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!m_host->isShown(u"atcMgr"_s));
    settle();
    QCOMPARE(m_page->curArticle()->id, c); // selecting in the manager never makes an article current
}

void TstArticleManager::rowsShowPlaceholdersAndAClickPreviews()
{
    const qint64 a = await(db.saveArticle({Article::autoId, u"有题"_s, u"一"_s}));
    const qint64 b = await(db.saveArticle({Article::autoId, QString(), u"无题的正文"_s}));
    openPage(a);
    ArticleManagerDialog *dialog = openManager();
    QVERIFY(dialog);
    QListView *list = dialog->listView();
    QCOMPARE(list->model()->index(0, 0).data().toString(), u"有题"_s);
    // An empty title is listed with a placeholder, while the stored title stays empty.
    QCOMPARE(list->model()->index(1, 0).data().toString(), u"<无标题>"_s);
    QSignalSpy previewed(dialog, &ArticleManagerDialog::previewLoaded);
    // Clicks the centre of row 1's rectangle in the viewport and waits for that row's preview.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QVERIFY(previewed.wait(5000));
    QCOMPARE(dialog->selectedId(), b);
    QCOMPARE(dialog->previewView()->toPlainText(), u"无题的正文"_s);
    // The list never made the clicked article current.
    QCOMPARE(m_page->curArticle()->id, a);
}

void TstArticleManager::onlyTheLatestSelectionIsPreviewed()
{
    const qint64 a = await(db.saveArticle({Article::autoId, u"甲"_s, u"一"_s}));
    // b's body is 200,000 characters long, so its read is the slow one of the three.
    const qint64 b = await(db.saveArticle({Article::autoId, u"乙"_s, u"二"_s.repeated(200000)}));
    const qint64 c = await(db.saveArticle({Article::autoId, u"丙"_s, u"三"_s}));
    openPage(a);
    ArticleManagerDialog *dialog = openManager();
    QVERIFY(dialog);
    QSignalSpy previewed(dialog, &ArticleManagerDialog::previewLoaded);
    // Both reads are queued before either answers: the answer for b arrives first and is dropped.
    auto first = dialog->selectArticle(b);
    // Both tasks are kept in locals so neither selection is cancelled before it answers.
    auto second = dialog->selectArticle(c);
    // Waits for the single preview; the settle and the second count then show that the answer for
    // b never emits later.
    QTRY_COMPARE(previewed.size(), 1);
    settle();
    QCOMPARE(previewed.size(), 1);
    QCOMPARE(dialog->selectedId(), c);
    QCOMPARE(dialog->preview(), u"三"_s);
}

void TstArticleManager::copyPutsTitleTwoLineFeedsAndBody_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("copied");
    QTest::addRow("title and body") << u"A"_s << u"B"_s << u"A\n\nB"_s;
    // An empty title still leaves the two line feeds in front of the body.
    QTest::addRow("empty title") << QString() << u"正文"_s << u"\n\n正文"_s;
}

void TstArticleManager::copyPutsTitleTwoLineFeedsAndBody()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, copied);
    const qint64 id = await(db.saveArticle({Article::autoId, title, content}));
    openPage(id);
    ArticleManagerDialog *dialog = openManager();
    QVERIFY(dialog);
    // Clearing first means a stale clipboard value cannot satisfy the retried comparison.
    QApplication::clipboard()->clear();
    dialog->copyButton()->click();
    QTRY_COMPARE(QApplication::clipboard()->text(), copied);
    QCOMPARE(m_host->currentToast(), u"文章已复制到剪贴板"_s);
}

void TstArticleManager::exportOfAnEmptyArticleOnlyToasts()
{
    const qint64 id = await(db.saveArticle({Article::autoId, QString(), QString()}));
    openPage(id);
    ArticleManagerDialog *dialog = openManager();
    QVERIFY(dialog);
    dialog->exportButton()->click();
    QCOMPARE(m_host->currentToast(), u"文章为空，无需导出"_s);
    // Settling before the check shows that no export overlay turns up late.
    settle();
    QVERIFY(!m_host->isShown(u"exp"_s));
}

void TstArticleManager::exportOpensTheExportDialogOverTheManager()
{
    await(db.saveArticle({Article::autoId, u"甲"_s, u"一"_s}));
    const qint64 b = await(db.saveArticle({Article::autoId, u"乙"_s, QString()}));
    openPage(b);
    ArticleManagerDialog *dialog = openManager();
    QVERIFY(dialog);
    QSignalSpy previewed(dialog, &ArticleManagerDialog::previewLoaded);
    // b is selected explicitly and its preview awaited, so the export acts on b and not on the
    // first row.
    auto select = dialog->selectArticle(b);
    QVERIFY(previewed.wait(5000));
    dialog->exportButton()->click(); // a title alone is enough
    QTRY_VERIFY(m_host->isShown(u"exp"_s));
    // The tag order shows the export overlay stacked above the manager.
    QCOMPARE(m_host->shownTags(), (QStringList{u"atcMgr"_s, u"exp"_s}));
    QVERIFY(showsText(u"乙"_s));
    QPushButton *back = m_host->findChild<QPushButton *>(u"exportBack"_s);
    back->click();
    QVERIFY(!m_host->isShown(u"exp"_s));
    QVERIFY(m_host->isShown(u"atcMgr"_s));
    // Backing out of export leaves focus somewhere inside the manager.
    QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
}

void TstArticleManager::deleteAsksThenReloadsUntilNothingIsLeft()
{
    const qint64 a = await(db.saveArticle({Article::autoId, QString(), u"无题"_s}));
    const qint64 b = await(db.saveArticle({Article::autoId, u"乙"_s, u"二"_s}));
    openPage(b);
    ArticleManagerDialog *dialog = openManager();
    QVERIFY(dialog);

    dialog->deleteButton()->click();
    QVERIFY(m_host->isShown(u"vrf"_s));
    // The confirmation names an untitled article with its own placeholder, not the list's.
    QVERIFY(showsText(u"确认删除文章 【空标题】 吗？\n该操作不可恢复"_s));
    QSignalSpy loaded(dialog, &ArticleManagerDialog::listLoaded);
    confirmDeletion();
    // After each deletion the list reloads and selects its first remaining row, here b.
    QVERIFY(loaded.wait(5000));
    QVERIFY(!await(db.getArticle(a)).has_value());
    QCOMPARE(dialog->articles().size(), 1);
    QCOMPARE(dialog->selectedId(), b);
    QCOMPARE(dialog->preview(), u"二"_s);

    dialog->deleteButton()->click();
    QVERIFY(showsText(u"确认删除文章 乙 吗？\n该操作不可恢复"_s));
    confirmDeletion();
    QVERIFY(loaded.wait(5000));
    QVERIFY(dialog->articles().isEmpty());
    QCOMPARE(dialog->selectedId(), -1);
    QVERIFY(dialog->previewView()->toPlainText().isEmpty());
    // The editing area still shows the deleted article until the manager closes.
    QCOMPARE(m_page->curArticle()->id, b);

    // A toast is shown and the clock moved a minute on, so the toast checked next comes from the
    // delete click and not from a leftover.
    m_host->showToast(u"前一条"_s);
    m_clock->advance(60000);
    dialog->deleteButton()->click();
    QCOMPARE(m_host->currentToast(), u"没有文章可删除"_s);
    QVERIFY(!m_host->isShown(u"vrf"_s));
    // With no article selected, copy and export open nothing, and only the manager's tag remains.
    dialog->copyButton()->click();
    dialog->exportButton()->click();
    settle();
    QCOMPARE(m_host->shownTags(), QStringList{u"atcMgr"_s});
}

void TstArticleManager::closingReconcilesTheCurrentArticle_data()
{
    QTest::addColumn<QList<int>>("deleted"); // positions among the three stored articles
    QTest::addColumn<int>("current");         // position of the current article
    // Worked cases: with the current article (1) deleted, the first remaining one (0) becomes
    // current; with 0 and 1 deleted it is 2; with none left a new empty article is created.
    QTest::addColumn<int>("after");           // position of the article current after closing; -1 a new one
    QTest::addRow("nothing deleted") << QList<int>{} << 1 << 1;
    QTest::addRow("another one deleted") << QList<int>{0} << 1 << 1;
    QTest::addRow("current deleted") << QList<int>{1} << 1 << 0;
    QTest::addRow("first and current deleted") << QList<int>{0, 1} << 1 << 2;
    QTest::addRow("every article deleted") << QList<int>{0, 1, 2} << 1 << -1;
}

void TstArticleManager::closingReconcilesTheCurrentArticle()
{
    QFETCH(QList<int>, deleted);
    QFETCH(int, current);
    QFETCH(int, after);
    QList<qint64> ids;
    for (const QString &title : {u"甲"_s, u"乙"_s, u"丙"_s})
        ids.append(await(db.saveArticle({Article::autoId, title, title + u"的正文"_s})));
    openPage(ids.at(current));
    ArticleManagerDialog *dialog = openManager();
    QVERIFY(dialog);
    QSignalSpy loaded(dialog, &ArticleManagerDialog::listLoaded);
    for (int position : deleted) {
        auto select = dialog->selectArticle(ids.at(position));
        // Waits until the preview shows this article's body so the delete acts on it and not on
        // the previous selection.
        QTRY_COMPARE(dialog->preview(), QStringList({u"甲"_s, u"乙"_s, u"丙"_s}).at(position) + u"的正文"_s);
        dialog->deleteButton()->click();
        confirmDeletion();
        QVERIFY(loaded.wait(5000));
    }
    // The spy starts after the deletions, so it counts only changes caused by closing.
    QSignalSpy changed(m_page.get(), &HomePage::curArticleChanged);
    dialog->backButton()->click();
    QVERIFY(!m_host->isShown(u"atcMgr"_s));
    // Waits for the manager's coroutine to finish, so its handling of the current article has run
    // before the store is read.
    QTRY_VERIFY(m_managerTask->isReady());
    settle();
    const QList<AtcInfo> left = await(db.getAllAtcInfoLs());
    if (after < 0) {
        // With every article deleted, exactly one new empty article is stored, and it is the
        // current one.
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().isEmpty);
        QCOMPARE(m_page->curArticle()->id, left.first().id);
        QVERIFY(m_page->titleEdit()->text().isEmpty());
    } else {
        QCOMPARE(left.size(), 3 - deleted.size());
        QCOMPARE(m_page->curArticle()->id, ids.at(after));
        QCOMPARE(m_page->bodyEditor()->toPlainText(), m_page->curArticle()->content);
        // curArticleChanged fires once when closing switches articles, and not at all when the
        // current article survived.
        QCOMPARE(changed.size(), after == current ? 0 : 1);
    }
    // No late save brought a deleted article back.
    for (int position : deleted)
        QVERIFY(!await(db.getArticle(ids.at(position))).has_value());
}

void TstArticleManager::bothMenuEntriesOpenItAndTheFocusComesBack_data()
{
    QTest::addColumn<bool>("fromSwitchMenu");
    QTest::addRow("File menu") << false;
    QTest::addRow("switch menu") << true;
}

void TstArticleManager::bothMenuEntriesOpenItAndTheFocusComesBack()
{
    QFETCH(bool, fromSwitchMenu);
    const qint64 id = await(db.saveArticle({Article::autoId, u"甲"_s, u"一"_s}));
    openPage(id);
    // Focus starts in the body editor, so the final check shows that closing the manager returns
    // it there.
    m_page->bodyEditor()->setFocus();
    QCOMPARE(QApplication::focusWidget(), m_page->bodyEditor());
    if (fromSwitchMenu) {
        QTest::mouseClick(m_page->switchButton(), Qt::LeftButton);
        QTRY_VERIFY(m_host->isShown(u"menu"_s));
        QAbstractButton *entry = nullptr;
        for (QAbstractButton *b : m_host->findChildren<QAbstractButton *>()) {
            if (b->text() == u"管理文章"_s)
                entry = b;
        }
        QVERIFY(entry);
        entry->click();
        // Choosing the entry closes the switch menu before the manager is shown.
        QVERIFY(!m_host->isShown(u"menu"_s));
    } else {
        QAction *entry = nullptr;
        for (QAction *action : m_page->topMenuBar()->fileMenu()->actions()) {
            if (action->text() == u"管理文章"_s)
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
    }
    QVERIFY(m_host->isShown(u"atcMgr"_s));
    auto *dialog = m_host->findChild<ArticleManagerDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    dialog->backButton()->click();
    // Checked right after the click without waiting, so focus returns within the close itself.
    QCOMPARE(QApplication::focusWidget(), m_page->bodyEditor());
}

QTEST_MAIN(TstArticleManager)
#include "tst_article_manager.moc"
