/*
 * Qt Test cases that drive the whole home page through HomeTest::Fixture, over a store they seed
 * and read back through db, kv, stored and list. Each case opens the page with openPage and waits
 * with QTRY_ for the current article to load. It then acts through widgets, simulated keys and
 * mouse events, or page methods. Coroutine results such as switchToAtticle or db.saveArticle are
 * taken with await, so the check that follows sees the finished step. Toasts, alerts and menus are
 * looked up on m_host under the names "alt", "menu", "layout", "vrf" and "usetip", and m_clock is
 * advanced by hand where a case depends on timing.
 */
#include "home_fixture.h"

#include "body_editor.h"
#include "bottom_tool_bar.h"
#include "home_builders.h"
#include "home_divider.h"
#include "sqlite_db.h"
#include "store_failure.h"
#include "store_failure_notice.h"
#include "text_utils.h"
#include "top_menu_bar.h"
#include "use_tip_dialog.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTextCursor>

using namespace HomeTest;

// Each private slot is one case; each _data slot feeds the case of the same name one row at a
// time.
class TstHome : public HomeTest::Fixture {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartCreatesOneEmptyArticle();
    void typingStoresExactlyTheTrimmedTexts();
    void restartRestoresArticleLayoutAndSettings();
    void loadingStoresNothingAndShowsItsCounts();
    void longBodyIsCountedAndStoredOffTheUiThread();
    void countsFollowTheBody_data();
    void countsFollowTheBody();
    void newArticleReusesTheFirstEmptyOne();
    void newArticleWithoutEmptyOneCreatesOneSilently();
    void missingLastArticleAlertsAndStoresNothing();
    void switchingToAMissingArticleAlertsAndKeepsTheMenu();
    void failedReadsReachTheWriter_data();
    void failedReadsReachTheWriter();
    void failedSavesAreToldOnceAndLoseNothing();
    void storeFailureNamesTheCause_data();
    void storeFailureNamesTheCause();
    void switchMenuWidth_data();
    void switchMenuWidth();
    void switchMenuListsPlaceholdersAndScrolls();
    void switchFocusesByTitle();
    void undoAfterSwitchNeverRestoresTheOtherArticle();
    void dividerDragRules_data();
    void dividerDragRules();
    void resizeBoundsPanelAndStoresSize();
    void layoutModesShowTheirParts();
    void storedLayoutModeText_data();
    void storedLayoutModeText();
    void insertionFollowsTheLayout();
    void saveShortcutToastOnlyInTheBody();
    void firstStartOffersTipsAndHelpOpensThem();
};

// Qt runs initTestCase once before the first case, and init and cleanup around every case, so
// setUp and tearDown bracket each one.
void TstHome::initTestCase()
{
    setUpCase();
}

void TstHome::init()
{
    setUp();
}

void TstHome::cleanup()
{
    tearDown();
}

// With no stored article, opening creates exactly one empty article, makes it current and records
// its id under last_cur_article_id; as it has no title, the title edit takes the focus.
void TstHome::firstStartCreatesOneEmptyArticle()
{
    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    const QList<AtcInfo> all = list();
    QCOMPARE(all.size(), 1);
    QVERIFY(all.first().isEmpty);
    QCOMPARE(m_page->curArticle()->id, all.first().id);
    QCOMPARE(kv(u"last_cur_article_id"_s), QString::number(all.first().id));
    QTRY_VERIFY(m_page->titleEdit()->hasFocus());
    // TwoPanels is the layout when none is stored.
    QCOMPARE(m_page->layoutMode(), LayoutMode::TwoPanels);
}

void TstHome::typingStoresExactlyTheTrimmedTexts()
{
    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    const qint64 id = m_page->curArticle()->id;

    m_page->titleEdit()->setFocus();
    // Spaces around the text, an IME composition and one more space all stay in the edit; only the
    // stored title is trimmed.
    typeText(m_page->titleEdit(), u"  春日 "_s);
    compose(m_page->titleEdit(), u"suibi"_s, u"随笔"_s);
    typeText(m_page->titleEdit(), u" "_s);
    QCOMPARE(m_page->titleEdit()->text(), u"  春日 随笔 "_s); // the field keeps what was typed
    BodyEditor *body = m_page->bodyEditor();
    body->setFocus();
    body->insertAtCursor(u"\n\u3000第一段\r\n\n第二段"_s);
    typeText(body, u"end "_s);
    // Text still being composed is neither counted nor stored.
    const qsizetype before = m_page->charCount();
    // A preedit-only event must change neither the count nor the record; only the commit string
    // arrives as text, adding exactly one character.
    QInputMethodEvent composing(u"zhong"_s, {});
    QApplication::sendEvent(body, &composing);
    QCOMPARE(m_page->charCount(), before);
    QCOMPARE(stored(id).content, u"第一段\n\n第二段end"_s);
    QInputMethodEvent committing;
    committing.setCommitString(u"中"_s);
    QApplication::sendEvent(body, &committing);
    QCOMPARE(m_page->charCount(), before + 1);

    const Article article = stored(id);
    QCOMPARE(article.title, u"春日 随笔"_s);
    QCOMPARE(article.content, u"第一段\n\n第二段end 中"_s);
    QCOMPARE(m_page->curArticle()->content, article.content);

    // A switch right after typing, before the counting thread has answered, loses nothing.
    typeText(body, u"！"_s);
    // The inner await stores a second article and yields its id; the switch must first store the
    // just typed "！" in the article being left.
    QVERIFY(await(m_page->switchToAtticle(await(db.saveArticle(Article{Article::autoId, u"别篇"_s, {}})))));
    QCOMPARE(stored(id).content, u"第一段\n\n第二段end 中！"_s);
}

void TstHome::restartRestoresArticleLayoutAndSettings()
{
    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    const qint64 first = m_page->curArticle()->id;
    typeText(m_page->titleEdit(), u"甲"_s);
    await(m_page->createNewArticle(list()));
    const qint64 second = m_page->curArticle()->id;
    QVERIFY(second != first);
    m_page->titleEdit()->setText(u"乙"_s);
    m_page->bodyEditor()->insertAtCursor(u"乙的正文"_s);
    m_page->updateLayoutMode(LayoutMode::WritingOnly);
    TopMenuBar *bar = m_page->topMenuBar();
    bar->darkModeAction()->trigger();
    bar->fontPlusButton()->click();
    bar->textScaleSlider()->setValue(11);
    // The page is closed and resetCells called before a second openPage; every check after this is
    // made on the reopened page.
    closePage();
    resetCells();

    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    QCOMPARE(m_page->curArticle()->id, second);
    QCOMPARE(m_page->titleEdit()->text(), u"乙"_s);
    QCOMPARE(m_page->bodyEditor()->committedText(), u"乙的正文"_s);
    QTRY_COMPARE(m_page->layoutMode(), LayoutMode::WritingOnly);
    // One trigger turned dark mode off, slider step 11 reads back as 1.1, and one font plus click
    // gives 15.
    QTRY_COMPARE(isDarkProvider().get(), false);
    QTRY_COMPARE(textScaleNumProvider().get(), 1.1);
    QTRY_COMPARE(editorFontSizeProvider().get(), 15.0);
    QCOMPARE(m_page->bodyEditor()->editorFontPixelSize(), 15.0);
    QVERIFY(!m_page->mainArea()->isHidden());
    // WritingOnly shows the main area and hides the left panel slot.
    QVERIFY(m_page->leftPanelSlot()->isHidden());
}

void TstHome::loadingStoresNothingAndShowsItsCounts()
{
    // An article stored untrimmed by hand still loads as it is; only a change of the writer stores.
    const qint64 id = await(db.saveArticle(Article{Article::autoId, u"题"_s, u"一\n\n二"_s}));
    // Pointing last_cur_article_id at the seeded id makes that article the one opened.
    await(db.setKV(u"last_cur_article_id"_s, QString::number(id)));
    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    // "一\n\n二" is 4 UTF-16 units, line feeds included, with two non-empty lines: 4 characters and
    // 2 paragraphs.
    QCOMPARE(m_page->charCount(), 4);
    QCOMPARE(m_page->paraCount(), 2);
    QCOMPARE(m_page->bottomToolBar()->paraLabel()->text(), u"段落数: 2"_s);
    QCOMPARE(m_page->bottomToolBar()->charLabel()->text(), u"总字数: 4"_s);
    // Loaded with a title: the body has the focus, the cursor at its end.
    QTRY_VERIFY(m_page->bodyEditor()->hasFocus());
    QCOMPARE(m_page->bodyEditor()->textCursor().position(), 4);

    // Whitespace at the very end and cursor moves change the counts, never the record.
    QTest::keyClick(m_page->bodyEditor(), Qt::Key_Space);
    QCOMPARE(m_page->charCount(), 5);
    QCOMPARE(m_page->curArticle()->content, u"一\n\n二"_s);
    QTest::keyClick(m_page->bodyEditor(), Qt::Key_Left);
    QCOMPARE(stored(id).content, u"一\n\n二"_s);
}

void TstHome::longBodyIsCountedAndStoredOffTheUiThread()
{
    // Past the inline limit the counting and trimming run on the saver's thread.
    QString body;
    // The repeated line is 12 units, so the loop stops once the body passes 100000 units, far past
    // the point where work leaves the UI thread.
    while (body.size() < 100000)
        body += u"一段文字，写满一行。\n\n"_s;
    const qint64 longId = await(db.saveArticle(Article{Article::autoId, u"长文"_s, body}));
    const qint64 otherId = await(db.saveArticle(Article{Article::autoId, u"短文"_s, u"短"_s}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(longId)));
    openPage();
    QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, longId);
    const qsizetype paras = m_page->paraCount();
    BodyEditor *editor = m_page->bodyEditor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    editor->insertAtCursor(u"\n新段"_s);
    // The 3 units of "\n新段" join the untrimmed count at once, while the paragraph count arrives
    // later from the other thread, hence QTRY_COMPARE.
    QCOMPARE(m_page->charCount(), body.size() + 3);
    QTRY_COMPARE(m_page->paraCount(), paras + 1);
    QCOMPARE(stored(longId).content, TextUtils::trimmed(body + u"\n新段"_s));

    // Typing and switching at once: the last keystroke is stored before the other article loads.
    typeText(editor, u"尾"_s);
    // Right after a keystroke the body is not idle; the switch must still store "尾" in the long
    // article before loading the short one, whose single line gives one paragraph.
    QVERIFY(!m_page->isBodyIdle());
    QVERIFY(await(m_page->switchToAtticle(otherId)));
    QCOMPARE(m_page->bodyEditor()->committedText(), u"短"_s);
    QCOMPARE(stored(longId).content, TextUtils::trimmed(body + u"\n新段尾"_s));
    QCOMPARE(stored(otherId).content, u"短"_s);
    QCOMPARE(m_page->paraCount(), 1);
}

// Columns: input, character count in UTF-16 units after line-end folding and before trimming,
// paragraph count, and the stored content after trimming. For example "a\r\nb\rc" is 6 units, but
// CR LF and the lone CR each become one line feed, so "a\nb\nc" gives 5 characters and 3
// paragraphs; "\n\n" gives 2 characters, no paragraph and empty content, while "   " is a
// paragraph yet stores nothing.
void TstHome::countsFollowTheBody_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<qsizetype>("chars");
    QTest::addColumn<qsizetype>("paras");
    QTest::addColumn<QString>("content");
    QTest::addRow("empty") << QString() << qsizetype(0) << qsizetype(0) << QString();
    QTest::addRow("letters, empty line, letter") << u"ab\n\nc"_s << qsizetype(5) << qsizetype(2) << u"ab\n\nc"_s;
    QTest::addRow("three empty lines") << u"\n\n"_s << qsizetype(2) << qsizetype(0) << QString();
    QTest::addRow("spaces make a paragraph") << u"   "_s << qsizetype(3) << qsizetype(1) << QString();
    QTest::addRow("surrogate pair counts 2") << u"😀"_s << qsizetype(2) << qsizetype(1) << u"😀"_s;
    QTest::addRow("CR LF becomes one line feed") << u"a\r\nb\rc"_s << qsizetype(5) << qsizetype(3) << u"a\nb\nc"_s;
    QTest::addRow("U+FEFF and U+3000 trimmed") << u"\uFEFF\u3000文\u3000"_s << qsizetype(4) << qsizetype(1) << u"文"_s;
}

void TstHome::countsFollowTheBody()
{
    QFETCH(QString, body);
    QFETCH(qsizetype, chars);
    QFETCH(qsizetype, paras);
    QFETCH(QString, content);
    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    // A placeholder is typed first and then replaced through selectAll, so even the empty row
    // reaches the body as an edit.
    m_page->bodyEditor()->insertAtCursor(u"placeholder"_s);
    m_page->bodyEditor()->selectAll();
    m_page->bodyEditor()->insertAtCursor(body);
    QCOMPARE(m_page->charCount(), chars);
    QTRY_COMPARE(m_page->paraCount(), paras);
    QCOMPARE(m_page->bottomToolBar()->charLabel()->text(), u"总字数: "_s + QString::number(chars));
    QCOMPARE(m_page->bottomToolBar()->paraLabel()->text(), u"段落数: "_s + QString::number(paras));
    QCOMPARE(stored(m_page->curArticle()->id).content, content);
}

void TstHome::newArticleReusesTheFirstEmptyOne()
{
    const qint64 full = await(db.saveArticle(Article{Article::autoId, u"有字"_s, u"正文"_s}));
    // Two empty records follow the full one, so emptyA has the smaller id.
    const qint64 emptyA = await(db.saveArticle(Article{}));
    const qint64 emptyB = await(db.saveArticle(Article{}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(full)));
    openPage();
    QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, full);

    // Neither empty one is current: the one with the smaller id becomes current.
    m_page->topMenuBar()->fileMenu()->actions().at(0)->trigger();
    QTRY_COMPARE(m_page->curArticle()->id, emptyA);
    QCOMPARE(m_host->currentToast(), u"已切换至新的空白文章"_s);
    clearToasts();

    // The current one is empty: nothing is created, the toast is shown again.
    await(m_page->newArticleFromMenu());
    QCOMPARE(m_page->curArticle()->id, emptyA);
    QTRY_COMPARE(m_host->currentToast(), u"已切换至新的空白文章"_s);
    QCOMPARE(list().size(), 3);
    QVERIFY(emptyB > emptyA);
}

void TstHome::newArticleWithoutEmptyOneCreatesOneSilently()
{
    // Titled but without a body, this article is not reused as empty, so a new one must be
    // created.
    const qint64 full = await(db.saveArticle(Article{Article::autoId, u"有字"_s, QString()}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(full)));
    openPage();
    QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, full);
    // No toast this time: the new record is last in list(), becomes current, is recorded as last
    // opened and gets the title focus.
    await(m_page->newArticleFromMenu());
    QTRY_COMPARE(list().size(), 2);
    QTRY_VERIFY(m_page->curArticle()->id != full);
    const QList<AtcInfo> all = list();
    QCOMPARE(m_page->curArticle()->id, all.last().id);
    QVERIFY(all.last().isEmpty);
    QCOMPARE(m_host->currentToast(), QString());
    QCOMPARE(kv(u"last_cur_article_id"_s), QString::number(all.last().id));
    QTRY_VERIFY(m_page->titleEdit()->hasFocus());
}

void TstHome::missingLastArticleAlertsAndStoresNothing()
{
    // No record has this id: the page shows the "alt" alert with the fixed text, keeps no current
    // article, and the edits that follow store nothing.
    await(db.setKV(u"last_cur_article_id"_s, u"4242"_s));
    openPage();
    QTRY_VERIFY(m_host->isShown(u"alt"_s));
    bool found = false;
    for (const QLabel *label : m_host->findChildren<QLabel *>())
        found = found || label->text() == u"获取上次打开文章失败，请手动选择或新建文章"_s;
    QVERIFY(found);
    QVERIFY(!m_page->curArticle().has_value());
    m_page->titleEdit()->setText(u"无处可存"_s);
    m_page->bodyEditor()->insertAtCursor(u"正文"_s);
    QVERIFY(list().isEmpty());
}

void TstHome::switchingToAMissingArticleAlertsAndKeepsTheMenu()
{
    const qint64 a = await(db.saveArticle(Article{Article::autoId, u"甲"_s, u"一"_s}));
    const qint64 b = await(db.saveArticle(Article{Article::autoId, u"乙"_s, u"二"_s}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(a)));
    openPage();
    QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, a);

    // switchToAtticle answers false for an unknown id and true for the current one, changing
    // nothing in either case.
    QVERIFY(!await(m_page->switchToAtticle(9999)));
    QVERIFY(await(m_page->switchToAtticle(a))); // the current one: nothing changes

    QTest::mouseClick(m_page->switchButton(), Qt::LeftButton);
    QTRY_VERIFY(m_host->isShown(u"menu"_s));
    const QList<ArticleSwitchItem *> rows = m_host->findChildren<ArticleSwitchItem *>();
    QCOMPARE(rows.size(), 2);
    // Rows follow store order and the current article's row is marked.
    QVERIFY(rows.at(0)->isSelected());
    QVERIFY(!rows.at(1)->isSelected());
    // Deleting b under the open menu makes its row's read fail: the alert opens above the menu,
    // which stays open, and a stays current.
    await(db.delArticle(b)); // deleted while the menu is open
    rows.at(1)->click();
    QTRY_VERIFY(m_host->isShown(u"alt"_s));
    QVERIFY(m_host->isShown(u"menu"_s));
    QCOMPARE(m_page->curArticle()->id, a);
    bool found = false;
    for (const QLabel *label : m_host->findChildren<QLabel *>())
        found = found || label->text() == u"切换文章失败，该篇文章可能已损坏"_s;
    QVERIFY(found);
    m_host->dismiss(u"alt"_s);

    // Clicking the current article's row closes the menu and changes nothing.
    rows.at(0)->click();
    QTRY_VERIFY(!m_host->isShown(u"menu"_s));
    QCOMPARE(m_page->curArticle()->id, a);
}

// Which read is made to fail: the last article at start-up, the switch menu's list, the
// new-article list, one switch-menu row, or the empty article a new-article request would reuse.
enum class FailingRead { StartUp, SwitchMenuList, NewArticleList, SwitchRow, ReuseEmpty };
// Registered so QTest::addColumn can hold this type.
Q_DECLARE_METATYPE(FailingRead)

void TstHome::failedReadsReachTheWriter_data()
{
    // Each row fills exactly one of alert and toast; the filled one decides which branch of the
    // final check runs.
    QTest::addColumn<FailingRead>("step");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("toast");
    QTest::addRow("start-up: last article") << FailingRead::StartUp
                                            << u"获取上次打开文章失败，请手动选择或新建文章"_s << QString();
    QTest::addRow("switch menu: list") << FailingRead::SwitchMenuList << QString() << u"获取文章列表失败，请稍后重试"_s;
    QTest::addRow("file menu new: list") << FailingRead::NewArticleList << QString() << u"获取文章列表失败，请稍后重试"_s;
    QTest::addRow("switch menu: row") << FailingRead::SwitchRow << u"切换文章失败，该篇文章可能已损坏"_s << QString();
    QTest::addRow("new: the empty article") << FailingRead::ReuseEmpty << u"新建文章失败，请稍后重试"_s << QString();
}

// A store that cannot be read (closed under the page) must never end a flow silently.
void TstHome::failedReadsReachTheWriter()
{
    QFETCH(FailingRead, step);
    QFETCH(QString, alert);
    QFETCH(QString, toast);
    const qint64 a = await(db.saveArticle(Article{Article::autoId, u"甲"_s, u"一"_s}));
    const qint64 b = await(db.saveArticle(Article{}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(a)));
    // For StartUp the store is closed before the page opens; every other step first waits for a to
    // load, then closes the store just before its read.
    if (step == FailingRead::StartUp)
        db.close();
    openPage();
    if (step != FailingRead::StartUp)
        QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, a);

    switch (step) {
    case FailingRead::StartUp:
        break;
    case FailingRead::SwitchMenuList:
        db.close();
        QTest::mouseClick(m_page->switchButton(), Qt::LeftButton);
        break;
    case FailingRead::NewArticleList:
        db.close();
        m_page->topMenuBar()->fileMenu()->actions().at(0)->trigger();
        break;
    case FailingRead::SwitchRow: {
        QTest::mouseClick(m_page->switchButton(), Qt::LeftButton);
        QTRY_VERIFY(m_host->isShown(u"menu"_s));
        db.close();
        m_host->findChildren<ArticleSwitchItem *>().at(1)->click();
        break;
    }
    case FailingRead::ReuseEmpty:
        db.close();
        // A one-entry list naming b as empty makes createNewArticle read b from the closed store;
        // its task is not awaited, and the QTRY below waits for the alert.
        m_page->createNewArticle({AtcInfo{b, QString(), true}});
        break;
    }
    if (!alert.isEmpty()) {
        QTRY_VERIFY(m_host->isShown(u"alt"_s));
        QVERIFY(hostShowsText(alert));
    } else {
        QTRY_COMPARE(m_host->currentToast(), toast);
        QVERIFY(!m_host->isShown(u"alt"_s));
    }
    // Only a failed row leaves the switch menu open, as in the deleted-row case, and a stays
    // current in every step but StartUp.
    QVERIFY(!m_host->isShown(u"menu"_s) || step == FailingRead::SwitchRow);
    if (step != FailingRead::StartUp)
        QCOMPARE(m_page->curArticle()->id, a);
}

// Capped at its size, the file answers SQLITE_FULL as a full disk does.
void TstHome::failedSavesAreToldOnceAndLoseNothing()
{
    // capStore sets max_page_count on the connection named "cap"; 1 holds the file at its present
    // size, and the large value lets it grow again.
    const auto capStore = [this](int pages) {
        await(db.withConnection(u"cap"_s, [pages](SqliteDb &c) {
            // Pages freed by earlier folds would take a save without growing the file, so whether it fails
            // would depend on when those folds ran: none are left before the file is held at its size.
            if (pages == 1)
                c.exec("VACUUM");
            const QByteArray sql = "PRAGMA max_page_count = " + QByteArray::number(pages);
            c.exec(sql.constData());
        }));
    };
    const QString diskFull = u"磁盘空间已满，暂时无法保存；文字仍保留在编辑区，腾出空间后再次修改即会保存"_s;
    const qint64 a = await(db.saveArticle(Article{Article::autoId, u"甲"_s, u"一"_s}));
    const qint64 b = await(db.saveArticle(Article{Article::autoId, u"乙"_s, u"二"_s}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(a)));
    openPage();
    QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, a);
    BodyEditor *body = m_page->bodyEditor();
    clearToasts();

    capStore(1);
    // 200000 repeated units cannot fit without growing the file, so the save fails with the
    // disk-full message.
    const QString big = u"满"_s.repeated(200000);
    body->insertAtCursor(big);
    QTRY_COMPARE(m_host->currentToast(), diskFull);
    // Still failing: the same episode, told once.
    clearToasts();
    // A second failing insert: after waiting for the body, flushing and processing events, no
    // toast appears, while the current article still holds all the text.
    body->insertAtCursor(big);
    waitBody();
    db.flush();
    QCoreApplication::processEvents();
    QCOMPARE(m_host->currentToast(), QString());
    QCOMPARE(m_page->curArticle()->content, u"一"_s + big + big);

    // Left while the store still fails; its text must reach the disk once space is back.
    QVERIFY(await(m_page->switchToAtticle(b)));
    capStore(1073741823);
    typeText(body, u"再"_s);
    QTRY_COMPARE(stored(b).content, u"二再"_s);
    QTRY_COMPARE(stored(a).content, u"一"_s + big + big);

    // A new episode is told again.
    clearToasts();
    // After a successful save a new failure starts a new episode, so the toast returns; the cap is
    // lifted again at the end.
    capStore(1);
    body->insertAtCursor(big);
    QTRY_COMPARE(m_host->currentToast(), diskFull);
    capStore(1073741823);
}

void TstHome::storeFailureNamesTheCause_data()
{
    // The disk-full row gets a fixed message; the read-only row's message embeds the reason text
    // the engine gave.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message");
    QTest::addRow("disk full") << 13 << u"database or disk is full"_s
                               << u"磁盘空间已满，暂时无法保存；文字仍保留在编辑区，腾出空间后再次修改即会保存"_s;
    QTest::addRow("read-only: the engine's reason") << 8 << u"attempt to write a readonly database"_s
                                                   << u"保存失败：attempt to write a readonly database；文字仍保留在编辑区，再次修改时会重新保存"_s;
}

void TstHome::storeFailureNamesTheCause()
{
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, message);
    // Only code and reason differ between the rows; the operation name and last field stay the
    // same.
    QCOMPARE(StoreFailureNotice::message(StoreFailure{u"saveArticle"_s, code, reason, 0}), message);
}

void TstHome::switchMenuWidth_data()
{
    // Lengths are counted in UTF-16 units: no titles or 4 units give the floor of 120, 6 units
    // give 128, and 12 units or five surrogate pairs (10 units) reach the cap of 200.
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<double>("width");
    QTest::addRow("no articles") << QStringList() << 120.0;
    QTest::addRow("lengths 0, 3 and 12 capped") << QStringList{QString(), u"abc"_s, u"一二三四五六七八九十一二"_s} << 200.0;
    QTest::addRow("length 4 raised") << QStringList{u"四个字符"_s} << 120.0;
    QTest::addRow("length 6") << QStringList{u"六个字的标题"_s} << 128.0;
    QTest::addRow("surrogate pair counts 2") << QStringList{u"😀😀😀😀😀"_s} << 200.0;
}

void TstHome::switchMenuWidth()
{
    QFETCH(QStringList, titles);
    QFETCH(double, width);
    QCOMPARE(HomePage::getAtcSwtichMenuWidth(titles), width);
}

void TstHome::switchMenuListsPlaceholdersAndScrolls()
{
    qint64 last = 0;
    // Thirty articles, the even-numbered ones untitled; the last saved, "标题29", becomes current.
    for (int i = 0; i < 30; ++i)
        last = await(db.saveArticle(Article{Article::autoId, i % 2 ? u"标题%1"_s.arg(i) : QString(), u"x"_s}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(last)));
    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    QTest::mouseClick(m_page->switchButton(), Qt::LeftButton);
    QTRY_VERIFY(m_host->isShown(u"menu"_s));
    const QList<ArticleSwitchItem *> rows = m_host->findChildren<ArticleSwitchItem *>();
    QCOMPARE(rows.size(), 30);
    // An untitled row shows a placeholder text instead of an empty label.
    QCOMPARE(rows.at(0)->text(), u"【空标题】"_s);
    QCOMPARE(rows.at(1)->text(), u"标题1"_s);
    QVERIFY(rows.last()->isSelected());
    const auto *scroll = m_host->findChild<QWidget *>(u"articleSwitchList"_s);
    QVERIFY(scroll);
    // With 30 rows the list is 300 high, and below it sit only the two command buttons.
    QCOMPARE(scroll->height(), 300);
    QStringList entries;
    for (const CMenuItemButton *button : m_host->findChildren<CMenuItemButton *>())
        entries.append(button->text());
    QCOMPARE(entries, (QStringList{u"新建文章"_s, u"管理文章"_s}));
}

void TstHome::switchFocusesByTitle()
{
    const qint64 titled = await(db.saveArticle(Article{Article::autoId, u"有题"_s, u"第一行\n第二行"_s}));
    const qint64 untitled = await(db.saveArticle(Article{Article::autoId, QString(), u"无题正文"_s}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(untitled)));
    openPage();
    QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, untitled);
    // An untitled article puts the focus in the title; a titled one puts it in the body, cursor at
    // the end, 7 units into "第一行\n第二行".
    QTRY_VERIFY(m_page->titleEdit()->hasFocus());
    QVERIFY(await(m_page->switchToAtticle(titled)));
    QTRY_VERIFY(m_page->bodyEditor()->hasFocus());
    QCOMPARE(m_page->bodyEditor()->textCursor().position(), 7);
    // A successful switch also records the new id as last opened.
    QCOMPARE(kv(u"last_cur_article_id"_s), QString::number(titled));
}

void TstHome::undoAfterSwitchNeverRestoresTheOtherArticle()
{
    const qint64 a = await(db.saveArticle(Article{Article::autoId, u"甲"_s, u"甲文"_s}));
    const qint64 b = await(db.saveArticle(Article{Article::autoId, u"乙"_s, u"乙文"_s}));
    await(db.setKV(u"last_cur_article_id"_s, QString::number(a)));
    openPage();
    QTRY_COMPARE(m_page->curArticle().value_or(Article{}).id, a);
    BodyEditor *body = m_page->bodyEditor();
    body->setFocus();
    typeText(body, u"改"_s);
    QCOMPARE(stored(a).content, u"甲文改"_s);
    QVERIFY(await(m_page->switchToAtticle(b)));
    body->setFocus();
    // Two Ctrl+Z presses, an undo and a redo in b must neither bring back a's text nor touch
    // either record: undo history does not reach across a switch.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    body->undo();
    body->redo();
    QCOMPARE(body->committedText(), u"乙文"_s);
    QCOMPARE(stored(b).content, u"乙文"_s);
    QCOMPARE(stored(a).content, u"甲文改"_s);
}

void TstHome::dividerDragRules_data()
{
    // From the rows: a pointer up to 14 away still drags and 15 is ignored; the width must stay
    // above 175 and below the maximum, 500 after the resize below, so 180-5 and 490+10 are refused
    // while 175.5 and 499.5 pass.
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("delta");
    QTest::addColumn<double>("pointer"); // offset of the pointer from the panel's edge
    QTest::addColumn<double>("expected");
    QTest::addRow("plain step") << 220.0 << 10.0 << 0.0 << 230.0;
    QTest::addRow("pointer 14 away still drags") << 220.0 << -10.0 << -14.0 << 210.0;
    QTest::addRow("pointer 15 away is ignored") << 220.0 << 10.0 << 15.0 << 220.0;
    QTest::addRow("to 175 is refused") << 180.0 << -5.0 << 0.0 << 180.0;
    QTest::addRow("just above 175") << 180.0 << -4.5 << 0.0 << 175.5;
    QTest::addRow("to the maximum is refused") << 490.0 << 10.0 << 0.0 << 490.0;
    QTest::addRow("just below the maximum") << 490.0 << 9.5 << 0.0 << 499.5;
}

void TstHome::dividerDragRules()
{
    QFETCH(double, start);
    QFETCH(double, delta);
    QFETCH(double, pointer);
    QFETCH(double, expected);
    openPage();
    // The maximum is 400 before any resize; 1000 wide gives 500, and 440 and 1200 give 220 and 600
    // in the next case, half the page width each time.
    QCOMPARE(m_page->leftPanelMaxWidth(), 400.0); // until the first resize
    m_page->resize(1000, 600);
    QTRY_COMPARE(m_page->leftPanelMaxWidth(), 500.0);
    // Walk to the start in small steps, with the pointer on the divider.
    while (m_page->leftPanelWidth() != start) {
        const double step = qBound(-10.0, start - m_page->leftPanelWidth(), 10.0);
        m_page->onDividerDrag(step, m_page->leftPanelWidth());
    }
    m_page->onDividerDrag(delta, start + pointer);
    QCOMPARE(m_page->leftPanelWidth(), expected);
    // The slot's integer width is the panel's double width rounded.
    QCOMPARE(m_page->leftPanelSlot()->width(), qRound(expected));
}

void TstHome::resizeBoundsPanelAndStoresSize()
{
    openPage();
    QCOMPARE(m_page->leftPanelWidth(), 220.0);
    // A real drag on the divider.
    HomeDivider *divider = m_page->divider();
    // Press at x 1, then moves in steps of 5 up to x 31: 30 pixels of drag widen 220 to 250.
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(1, 100));
    for (int x = 6; x <= 31; x += 5)
        QTest::mouseMove(divider, QPoint(x, 100));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(31, 100));
    QCOMPARE(m_page->leftPanelWidth(), 250.0);

    // At 440 wide the maximum drops to 220 and the 250 panel is cut to it; growing the page raises
    // the maximum but leaves the width at 220.
    m_page->resize(440, 400);
    QTRY_COMPARE(m_page->leftPanelMaxWidth(), 220.0);
    QCOMPARE(m_page->leftPanelWidth(), 220.0);
    m_page->resize(1200, 700);
    QTRY_COMPARE(m_page->leftPanelMaxWidth(), 600.0);
    QCOMPARE(m_page->leftPanelWidth(), 220.0); // not widened back
    // After flush the window size reads back both through getWindowSize and as the text
    // "1200.0,700.0".
    db.flush();
    QCOMPARE(await(db.getWindowSize()), QSizeF(1200, 700));
    QCOMPARE(kv(u"window_size"_s), u"1200.0,700.0"_s);
}

void TstHome::layoutModesShowTheirParts()
{
    // Stored "2" opens in SearchOnly: main area and divider hidden, the left panel slot as wide as
    // the page.
    await(db.setKV(u"layout_mode"_s, u"2"_s));
    openPage();
    QTRY_COMPARE(m_page->layoutMode(), LayoutMode::SearchOnly);
    QVERIFY(m_page->mainArea()->isHidden());
    QVERIFY(m_page->divider()->isHidden());
    QTRY_COMPARE(m_page->leftPanelSlot()->width(), m_page->width());

    // The layout menu: three rows, the current one marked.
    m_page->showLayoutMenu(m_page->topMenuBar()->layoutButton());
    QTRY_VERIFY(m_host->isShown(u"layout"_s));
    // The layout menu reuses ArticleSwitchItem rows in the order of the stored values 0, 1, 2;
    // picking row 1 closes it, shows WritingOnly and stores "1".
    QList<ArticleSwitchItem *> rows = m_host->findChildren<ArticleSwitchItem *>();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0)->text(), u"双栏布局"_s);
    QVERIFY(rows.at(2)->isSelected());
    rows.at(1)->click();
    QTRY_VERIFY(!m_host->isShown(u"layout"_s));
    QCOMPARE(m_page->layoutMode(), LayoutMode::WritingOnly);
    QVERIFY(m_page->leftPanelSlot()->isHidden());
    QVERIFY(!m_page->mainArea()->isHidden());
    QCOMPARE(kv(u"layout_mode"_s), u"1"_s);

    m_page->updateLayoutMode(LayoutMode::TwoPanels);
    QVERIFY(!m_page->leftPanelSlot()->isHidden());
    QVERIFY(!m_page->divider()->isHidden());
    // Back in TwoPanels the panel returns to 220.
    QTRY_COMPARE(m_page->leftPanelSlot()->width(), 220);

    // A stored value that is not ours is ignored.
    await(db.setKV(u"layout_mode"_s, u"x"_s));
    // Running initLayoutMode again over an unknown stored text leaves the current mode in place.
    await(m_page->initLayoutMode());
    QCOMPARE(m_page->layoutMode(), LayoutMode::TwoPanels);
}

void TstHome::storedLayoutModeText_data()
{
    QTest::addColumn<QString>("text");
    // For accepted text, layoutModeText must give back the same string, so only "0", "1" and "2"
    // round-trip; "1.0" and "-1" are refused even though they would parse as numbers.
    QTest::addColumn<int>("mode"); // -1: ignored
    QTest::addRow("two panels") << u"0"_s << 0;
    QTest::addRow("writing only") << u"1"_s << 1;
    QTest::addRow("search only") << u"2"_s << 2;
    QTest::addRow("robustness: unknown number") << u"3"_s << -1;
    QTest::addRow("robustness: negative") << u"-1"_s << -1;
    QTest::addRow("robustness: decimal") << u"1.0"_s << -1;
    QTest::addRow("robustness: empty") << QString() << -1;
}

void TstHome::storedLayoutModeText()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    const std::optional<LayoutMode> read = layoutModeFromText(text);
    QCOMPARE(read.has_value(), mode >= 0);
    if (read) {
        QCOMPARE(int(*read), mode);
        QCOMPARE(layoutModeText(*read), text);
    }
}

void TstHome::insertionFollowsTheLayout()
{
    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    // The insertion callback depends on the layout: in TwoPanels it inserts at the body's cursor,
    // focuses the body and stores; in SearchOnly it copies to the clipboard with a toast and
    // leaves the body as it was.
    const auto insert = m_page->insertionCallback();
    BodyEditor *body = m_page->bodyEditor();
    body->insertAtCursor(u"开头结尾"_s);
    QTextCursor cursor = body->textCursor();
    // Position 2 lies between "开头" and "结尾".
    cursor.setPosition(2);
    body->setTextCursor(cursor);
    insert(u"【素材】"_s);
    QCOMPARE(body->committedText(), u"开头【素材】结尾"_s);
    QVERIFY(body->hasFocus());
    QCOMPARE(stored(m_page->curArticle()->id).content, u"开头【素材】结尾"_s);

    m_page->updateLayoutMode(LayoutMode::SearchOnly);
    clearToasts();
    insert(u"复制这段"_s);
    QCOMPARE(QApplication::clipboard()->text(), u"复制这段"_s);
    QCOMPARE(m_host->currentToast(), u"已复制到剪贴板"_s);
    QCOMPARE(body->committedText(), u"开头【素材】结尾"_s);
}

void TstHome::saveShortcutToastOnlyInTheBody()
{
    openPage();
    QTRY_VERIFY(m_page->curArticle().has_value());
    clearToasts();
    m_page->titleEdit()->setFocus();
    // Ctrl+S in the title edit shows nothing.
    QTest::keyClick(m_page->titleEdit(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_host->currentToast(), QString());

    m_page->bodyEditor()->setFocus();
    QTest::keyClick(m_page->bodyEditor(), Qt::Key_S, Qt::ControlModifier);
    // Two presses in the body with the clock advanced 100 between them leave one toast shown, none
    // queued, and no "s" typed.
    m_clock->advance(100);
    QTest::keyClick(m_page->bodyEditor(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_host->currentToast(), u"砚栖会自动保存文章，无需手动保存哦"_s);
    QCOMPARE(m_host->pendingToastCount(), 0);
    QCOMPARE(m_page->bodyEditor()->committedText(), QString()); // no "s" typed
}

void TstHome::firstStartOffersTipsAndHelpOpensThem()
{
    // With latestOpenDate deleted, opening shows the "vrf" dialog and writes the date again.
    await(db.delKV(KvKey::latestOpenDate));
    openPage();
    QTRY_VERIFY(m_host->isShown(u"vrf"_s));
    QVERIFY(await(db.getKV(KvKey::latestOpenDate)).has_value());
    // Only a visible button with the confirm text is taken.
    QPushButton *confirm = nullptr;
    for (QPushButton *button : m_host->findChildren<QPushButton *>())
        if (button->text() == u"确认"_s && button->isVisible())
            confirm = button;
    QVERIFY(confirm);
    confirm->click();
    QTRY_VERIFY(m_host->isShown(u"usetip"_s));
    m_clock->advance(0);
    auto *tip = m_host->findChild<UseTipDialog *>();
    QTRY_VERIFY(tip->okButton()->hasFocus());
    tip->okButton()->click();
    QTRY_VERIFY(!m_host->isShown(u"usetip"_s));

    // The help menu's entry and the bottom bar's button open the same page.
    m_page->titleEdit()->setFocus();
    QTRY_VERIFY(m_page->titleEdit()->hasFocus());
    m_page->topMenuBar()->useTipAction()->trigger();
    QTRY_VERIFY(m_host->isShown(u"usetip"_s));
    m_host->findChild<UseTipDialog *>()->okButton()->click();
    QTRY_VERIFY(!m_host->isShown(u"usetip"_s));
    QTRY_VERIFY(m_page->titleEdit()->hasFocus());
    m_page->bottomToolBar()->tipsButton()->click();
    QTRY_VERIFY(m_host->isShown(u"usetip"_s));
}

QTEST_MAIN(TstHome)
#include "tst_home.moc"
