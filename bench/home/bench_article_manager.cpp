// Opening the article manager over 10,000 stored articles, the first of them 1,000,000 characters long, so
// that it is previewed at once. The figure is the UI thread's longest stall (the longest gap between two
// turns of the event loop) from the opening until the preview is on screen, beside the stall of putting the
// same text into a bare QPlainTextEdit of the same size in the same run: the part no preview can avoid.
// Two shapes of body: paragraphs of about 120 characters, and the whole body as one paragraph.
#include "article_manager_dialog.h"
#include "bench_support.h"
#include "db_helper.h"
#include "overlay_host.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString makeBody(qsizetype size, bool paragraphs)
{
    const QString sentence = u"春风又绿江南岸，明月何时照我还。写作是一件需要耐心的事情，a few Latin words. "_s;
    QString body;
    body.reserve(size + sentence.size() * 3 + 1);
    while (body.size() < size) {
        body += sentence.repeated(3);
        if (paragraphs)
            body += u'\n';
    }
    body.truncate(size);
    return body;
}

void measure(const char *name, QWidget *window, const QString &body)
{
    DbHelper &db = DbHelper::instance();
    QTemporaryDir dir;
    QCoro::waitFor(db.init(dir.path()));
    db.saveArticle(Article{Article::autoId, u"长文"_s, body});
    for (int i = 1; i < 10000; ++i)
        db.saveArticle(Article{Article::autoId, u"文章 %1"_s.arg(i), u"正文 %1"_s.arg(i)});
    db.flush();

    OverlayHost *host = OverlayHost::instance();
    const double manager = bench::longestStall([&](std::function<void()> done) {
        auto *dialog = new ArticleManagerDialog;
        QObject::connect(dialog, &ArticleManagerDialog::listLoaded, dialog, [done] {
            QTimer::singleShot(0, done); // after the paint the loaded preview asked for
        });
        host->showDialog(u"atcMgr"_s, dialog);
    });
    host->dismiss(u"atcMgr"_s);
    QCoreApplication::processEvents();

    auto *bare = new QPlainTextEdit(window);
    bare->setGeometry(40, 40, 360, 280);
    bare->show();
    const double baseline = bench::longestStall([&](std::function<void()> done) {
        bare->setPlainText(body);
        QTimer::singleShot(0, done);
    });
    delete bare;
    db.close();
    bench::report(name, manager, "ms", baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 640);
    OverlayHost::install(&window);
    window.show();
    measure("manager_open_10k_articles_1m_paragraphs_ui_stall", &window, makeBody(1000000, true));
    measure("manager_open_10k_articles_1m_one_paragraph_ui_stall", &window, makeBody(1000000, false));
    return 0;
}
