// One typed character and one paste into bodies of growing size, through the whole editing area (change
// listener, counts, trimmed comparison, save handed to the store's worker) beside the same edit on a bare
// QPlainTextEdit in the same run. Each sample is the edit plus the event-loop turn that follows it (layout,
// repaint, the store's answer), so both sides pay for what a keystroke costs on screen.
#include "app_fonts.h"
#include "body_editor.h"
#include "db_helper.h"
#include "home_page.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString makeBody(int size)
{
    const QString paragraph = u"春风又绿江南岸，明月何时照我还。写作是一件需要耐心的事情，a few latin words too. "_s;
    QString body;
    body.reserve(size + paragraph.size() + 1);
    while (body.size() < size) {
        body += paragraph.repeated(2);
        body += u'\n';
    }
    body.truncate(size);
    return body;
}

void placeCursorMiddle(QPlainTextEdit *edit)
{
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition((edit->document()->characterCount() - 1) / 2);
    edit->setTextCursor(cursor);
}

void typeChar(QPlainTextEdit *edit)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s);
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
}

double sampleUs(const std::function<void()> &edit)
{
    QElapsedTimer timer;
    timer.start();
    edit();
    QApplication::processEvents();
    return timer.nsecsElapsed() / 1000.0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void report(const char *name, double value, double baseline)
{
    std::printf("%s %.1f us baseline %.1f ratio %.2f\n", name, value, baseline, baseline > 0 ? value / baseline : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppFonts::ensureLoaded();
    QTemporaryDir dir;
    DbHelper &db = DbHelper::instance();
    if (!QCoro::waitFor(db.init(dir.path()))) {
        std::fprintf(stderr, "store: %s\n", qPrintable(db.errorString()));
        return 1;
    }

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
        QApplication::processEvents();
        db.flush();

        const int rounds = size >= 1000000 ? 40 : 120;
        std::vector<double> homeType, bareType, homePaste, barePaste;
        for (int i = 0; i < rounds + 5; ++i) {
            // Alternate the two sides so drift on a shared machine hits both alike; skip a warm-up.
            const double b = sampleUs([&] { typeChar(&bare); });
            const double h = sampleUs([&] { typeChar(editor); });
            const double bp = sampleUs([&] { bare.paste(); });
            const double hp = sampleUs([&] { editor->paste(); });
            if (i >= 5) {
                bareType.push_back(b);
                homeType.push_back(h);
                barePaste.push_back(bp);
                homePaste.push_back(hp);
            }
        }
        db.flush();
        const QByteArray typeName = "home_type_char_" + QByteArray::number(size);
        const QByteArray pasteName = "home_paste_" + QByteArray::number(size);
        report(typeName.constData(), median(homeType), median(bareType));
        report(pasteName.constData(), median(homePaste), median(barePaste));
        if (page.curArticle()->content.size() < size) {
            std::fprintf(stderr, "the edits were not kept in the record\n");
            return 1;
        }
    }
    db.close();
    return 0;
}
