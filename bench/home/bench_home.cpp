// One typed character and one paste into bodies of growing size, through the whole editing area (change
// listener, counts, trimmed comparison, save handed to the store's worker) beside the same edit on a bare
// QPlainTextEdit in the same run.
//
// The figure is the UI thread's CPU time per edit, at a typing pace: each edit is followed by the event-loop
// turn it sets off and by a pause (not counted: the thread sleeps) in which the counting thread and the
// store's thread do their part; what they send back is handled, and counted, in the next turns. So it holds
// everything the edit costs the UI thread (layout, repaint, counts, trimming, the save handed over, the
// store's answer) and nothing that runs elsewhere. Blocks of edits alternate between the two sides, so drift
// on a shared machine hits both alike; the median block is reported.
#include "app_fonts.h"
#include "bench_support.h"
#include "body_editor.h"
#include "db_helper.h"
#include "home_page.h"
#include "typing_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Mean UI-thread CPU per edit over a block of edits made at a typing pace.
double blockUs(const std::function<void()> &edit, int count, int pauseMs)
{
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const double start = threadCpuUs();
        edit();
        QApplication::processEvents();
        total += threadCpuUs() - start;
        QThread::msleep(pauseMs);
    }
    // What the last edits sent back.
    QThread::msleep(pauseMs * 4);
    const double start = threadCpuUs();
    QApplication::processEvents();
    total += threadCpuUs() - start;
    return total / count;
}

} // namespace

int main(int argc, char **argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!openBenchStore(dir.path()))
        return 1;
    DbHelper &db = DbHelper::instance();

    HomePage page;
    page.resize(1000, 700);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return 1;
    QPlainTextEdit bare;
    bare.setFont(page.bodyEditor()->font());
    bare.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    bare.resize(page.bodyEditor()->size());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        return 1;

    const QString paste = u"粘贴进来的一段素材文字，带有标点。\n第二行素材，继续写下去。"_s.repeated(4);
    QApplication::clipboard()->setText(paste);

    for (const int size : {1000, 100000, 1000000}) {
        const QString body = makeBody(size);
        const qint64 id = QCoro::waitFor(db.saveArticle(Article{Article::autoId, u"基准"_s, body}));
        QCoro::waitFor(page.switchToAtticle(id));
        bare.setPlainText(body);
        BodyEditor *editor = page.bodyEditor();
        placeCursorMiddle(editor);
        placeCursorMiddle(&bare);
        editor->setFocus();
        db.flush();
        QApplication::processEvents();

        // Long enough for the store to write the whole article between two keystrokes.
        const int pauseMs = size >= 1000000 ? 25 : size >= 100000 ? 6 : 2;
        const int perBlock = 20;
        std::vector<double> homeType, bareType, homePaste, barePaste;
        for (int block = 0; block < 6; ++block) {
            const double b = blockUs([&] { typeChar(&bare, u"a"_s); }, perBlock, pauseMs);
            const double h = blockUs([&] { typeChar(editor, u"a"_s); }, perBlock, pauseMs);
            const double bp = blockUs([&] { bare.paste(); }, perBlock / 2, pauseMs);
            const double hp = blockUs([&] { editor->paste(); }, perBlock / 2, pauseMs);
            if (block > 0) { // the first block warms up
                bareType.push_back(b);
                homeType.push_back(h);
                barePaste.push_back(bp);
                homePaste.push_back(hp);
            }
        }
        bench::report(QByteArray("home_type_char_" + QByteArray::number(size)).constData(), bench::median(homeType), "us", bench::median(bareType), 1);
        bench::report(QByteArray("home_paste_" + QByteArray::number(size)).constData(), bench::median(homePaste), "us", bench::median(barePaste), 1);

        db.flush();
        QApplication::processEvents();
        const std::optional<Article> stored = QCoro::waitFor(db.getArticle(id));
        if (!page.isBodyIdle() || !stored || stored->content != page.curArticle()->content
            || stored->content.size() < size) {
            std::fprintf(stderr, "the edits did not reach the store\n");
            return 1;
        }
    }
    db.close();
    return 0;
}
