#pragma once

// The home page over a store in a temporary folder, with an overlay host on a hand-stepped clock; shared
// by the page's test files.
#include "await_task.h"
#include "db_helper.h"
#include "finish_flows.h"
#include "first_use.h"
#include "home_page.h"
#include "home_window.h"
#include "kv_keys.h"
#include "manual_clock.h"
#include "overlay_host.h"
#include "state_cells.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace HomeTest {

using namespace Qt::StringLiterals;

inline void resetCells()
{
    userInfoProvider().set(UserInfo::empty());
    editorFontSizeProvider().set(14.0);
    isDarkProvider().set(true);
    textScaleNumProvider().set(1.0);
}

// Typed text as key events, one character (or surrogate pair) at a time.
inline void typeText(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            unit += text.at(++i);
        const int key = unit == u" "_s ? Qt::Key_Space : unit == u"\t"_s ? Qt::Key_Tab : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(key), unit, Qt::NoModifier);
    }
}

// An input method composing preedit and then committing text.
inline void compose(QWidget *widget, const QString &preedit, const QString &commit)
{
    QInputMethodEvent composing(preedit, {});
    QApplication::sendEvent(widget, &composing);
    QInputMethodEvent committing;
    committing.setCommitString(commit);
    QApplication::sendEvent(widget, &committing);
}

inline QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? u"-"_s : action->text());
    return texts;
}

class Fixture : public QObject {
protected:
    // For the test classes' initTestCase, init and cleanup.
    static void setUpCase() { QStandardPaths::setTestModeEnabled(true); }

    void setUp()
    {
        resetCells();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY2(await(db.init(m_dir->path())), qPrintable(db.errorString()));
        // Started before today: no first-use question over the page.
        await(db.setKV(KvKey::latestOpenDate, openDateText(QDateTime::currentDateTime())));
    }

    void tearDown()
    {
        closePage();
        finishQueuedFlows([this] { db.flush(); });
        db.close();
        m_dir.reset();
        resetCells();
    }

    void openPage()
    {
        QVERIFY(showHomePage(m_page, m_host, m_clock));
        settle();
    }

    void closePage()
    {
        m_page.reset();
        m_host = nullptr;
        db.flush();
    }

    void settle()
    {
        // The start-up reads run one after another, each a round trip to the store's worker.
        for (int i = 0; i < 8; ++i) {
            db.flush();
            QCoreApplication::processEvents();
        }
    }

    void waitBody()
    {
        if (m_page)
            QTRY_VERIFY(m_page->isBodyIdle());
    }

    Article stored(qint64 id)
    {
        waitBody();
        db.flush();
        const std::optional<Article> article = await(db.getArticle(id));
        return article.value_or(Article{-1, u"<missing>"_s, {}});
    }

    QString kv(const QString &key)
    {
        waitBody();
        db.flush();
        return await(db.getKV(key)).value_or(u"<absent>"_s);
    }

    QList<AtcInfo> list()
    {
        waitBody();
        db.flush();
        return await(db.getAllAtcInfoLs());
    }

    void clearToasts() { m_clock->advance(60000); }

    bool hostShowsText(const QString &text) const
    {
        const QList<QLabel *> labels = m_host->findChildren<QLabel *>();
        return std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel *label) { return label->text() == text; });
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HomePage> m_page;
    OverlayHost *m_host = nullptr;
    std::shared_ptr<ManualClock> m_clock;
    DbHelper &db = DbHelper::instance();
};

} // namespace HomeTest
