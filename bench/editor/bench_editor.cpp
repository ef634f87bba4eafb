/*
 * Times find-all and two clean-up commands over a generated body of a million characters, each
 * beside a bare Qt equivalent in the same run. Searches are timed first through findAllMatches
 * against a raw global match of the same expression, then through the editor's find panel until
 * the controller holds a result. Clean-ups run on a BodyEditor reloaded before every run, beside a
 * QPlainTextEdit given the string the baseline function returns. A differing match count or text
 * is printed as a "#" line, and every pair goes through timePair.
 */
#include "bench_support.h"
#include "body_editor.h"
#include "find_controller.h"
#include "find_search.h"
#include "format_clean.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int bodyLength = 1000000;
constexpr int runs = 7;

// A Chinese body of about a million characters: words from a small vocabulary, ASCII and Chinese
// punctuation, now and then a run of spaces, lines of 40 to 160 characters.
QString makeBody()
{
    const QStringList words{
        u"文章"_s, u"写作"_s, u"素材"_s, u"段落"_s, u"我们"_s, u"时候"_s, u"需要"_s, u"寻找"_s, u"合适"_s, u"生动"_s,
        u"语言"_s, u"表达"_s, u"思想"_s, u"观点"_s, u"论证"_s, u"结构"_s, u"清晰"_s, u"读者"_s, u"理解"_s, u"作者"_s,
        u"社会"_s, u"发展"_s, u"历史"_s, u"文化"_s, u"传统"_s, u"创新"_s, u"科技"_s, u"教育"_s, u"经济"_s, u"生活"_s,
        u"的"_s, u"了"_s, u"在"_s, u"是"_s, u"和"_s, u"也"_s, u"就"_s, u"都"_s, u"而"_s, u"及"_s};
    const QStringList marks{u"，"_s, u"。"_s, u"、"_s, u","_s, u"."_s, u"!"_s, u"  "_s, u"   "_s, u"“"_s, u"”"_s};
    // A fixed seed makes every run build the same body, so figures from separate runs compare like
    // with like.
    QRandomGenerator rng(20240601);
    QString body;
    body.reserve(bodyLength + 200);
    int lineLength = 0;
    // bounded(120) yields 0 to 119, so a line aims at 40 to 159 counted characters.
    int lineTarget = 40 + int(rng.bounded(120));
    while (body.size() < bodyLength) {
        body += words.at(int(rng.bounded(words.size())));
        // Each word is counted as two characters, so single-character words and the longer marks
        // make lineLength an estimate.
        lineLength += 2;
        if (rng.bounded(6) == 0) {
            body += marks.at(int(rng.bounded(marks.size())));
            ++lineLength;
        }
        if (lineLength >= lineTarget) {
            body += u'\n';
            lineLength = 0;
            lineTarget = 40 + int(rng.bounded(120));
        }
    }
    // The last pass can overshoot by a word, a mark and a newline; the reserve above covers that,
    // and the truncation makes the size exactly bodyLength.
    body.truncate(bodyLength);
    return body;
}

// Runs the measured work and its baseline alternately and keeps the fastest of each: the machine is shared,
// and the minimum is the figure least disturbed by other load.
std::pair<double, double> timePair(const std::function<void()> &prepare, const std::function<void()> &work,
                                   const std::function<void()> &prepareBaseline,
                                   const std::function<void()> &baseline)
{
    // Any measured time is below 1e300, so the first run always sets the minimum.
    double best = 1e300;
    double bestBaseline = 1e300;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        // Preparation runs before the timer starts, so only the work itself is measured.
        prepare();
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        prepareBaseline();
        timer.start();
        baseline();
        bestBaseline = std::min(bestBaseline, timer.nsecsElapsed() / 1e6);
    }
    return {best, bestBaseline};
}

// Counts matches without doing anything else per match: the least any find-all over the same
// expression must cost.
int bareGlobalMatchCount(const QString &text, const QRegularExpression &re)
{
    int count = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

void benchFind(const QString &body, const char *name, const FindOptions &options)
{
    const QRegularExpression re = *findRegularExpression(options);
    // Compiles the pattern now, so the baseline's first run does not pay for compilation.
    re.optimize();
    int ours = 0;
    int bare = 0;
    const auto [t, b] = timePair([] {}, [&] { ours = int(findAllMatches(body, options).size()); }, [] {},
                                 [&] { bare = bareGlobalMatchCount(body, re); });
    // A differing count is printed but the timings are still reported.
    if (ours != bare)
        std::printf("# %s: %d matches, baseline %d\n", name, ours, bare);
    bench::report(name, t, "ms", b);
}

// The whole search as the panel runs it: copy of the body on the UI thread, worker, delivery.
void benchFindThroughPanel(BodyEditor &editor, const QString &body, const char *name, const FindOptions &options)
{
    const QRegularExpression re = *findRegularExpression(options);
    FindController *find = editor.findController();
    const auto [t, b] = timePair(
        [&] {
            // Closing and clearing the text before each run makes the next setFindText start a
            // fresh search.
            find->close();
            find->setFindText(QString());
        },
        [&] {
            find->openFind();
            if (options.regex)
                find->toggleRegex();
            find->setFindText(options.pattern);
            // Blocks until the search has finished and delivered a result; WaitForMoreEvents
            // sleeps instead of spinning.
            while (find->isSearching() || !find->result())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        },
        [] {}, [&] { bareGlobalMatchCount(body, re); });
    bench::report(name, t, "ms", b);
    find->close();
}

void benchCleanUp(BodyEditor &editor, QPlainTextEdit &plain, const QString &body, const char *name,
                  const std::function<bool(QPlainTextEdit *)> &clean,
                  const std::function<QString(const QString &)> &onString)
{
    const auto [t, b] = timePair(
        [&] {
            // The clean-up changes the text, so every run reloads the original body, with the
            // cursor in the middle and the view painted before timing.
            editor.loadText(body);
            QTextCursor c = editor.textCursor();
            c.setPosition(int(body.size()) / 2);
            editor.setTextCursor(c);
            editor.viewport()->repaint();
        },
        [&] {
            clean(&editor);
            editor.viewport()->repaint();
        },
        [&] {
            // The baseline also reloads the original body, so its timed run transforms the same
            // text.
            plain.setPlainText(body);
            plain.viewport()->repaint();
        },
        [&] {
            plain.setPlainText(onString(body));
            plain.viewport()->repaint();
        });
    // Only the editor's text after the last run is compared with the baseline's string.
    if (editor.committedText() != onString(body))
        std::printf("# %s: the editor's result differs from the baseline's\n", name);
    bench::report(name, t, "ms", b);
    // For example, 80 ms over 1,000,000 characters is 10 blocks of 100,000, so 8 ms per block and
    // a ratio of 0.5 against the fixed 16 ms.
    const double per100k = t / (body.size() / 100000.0);
    std::printf("%s_per_100k_chars %.2f ms baseline 16.00 ratio %.2f\n", name, per100k, per100k / 16.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString body = makeBody();
    std::printf("# body: %lld characters, %lld lines\n", qlonglong(body.size()), qlonglong(body.count(u'\n') + 1));

    benchFind(body, "find_all_plain_two_chars", {u"素材"_s, false, false});
    benchFind(body, "find_all_plain_two_chars_case_sensitive", {u"素材"_s, true, false});
    benchFind(body, "find_all_regex", {u"素材|文[章化]"_s, false, true});
    benchFind(body, "find_all_regex_class", {u"[，。、]"_s, false, true});

    BodyEditor editor;
    editor.resize(800, 600);
    editor.show();
    QPlainTextEdit plain;
    plain.resize(800, 600);
    // The same font gives both widgets the same layout work.
    plain.setFont(editor.font());
    plain.show();
    // Repaints count only once the windows are exposed; otherwise the run fails.
    if (!QTest::qWaitForWindowExposed(&editor) || !QTest::qWaitForWindowExposed(&plain))
        return 1;

    // The panel benchmarks search the editor's own text, so it is loaded once before them.
    editor.loadText(body);
    benchFindThroughPanel(editor, body, "find_through_panel_plain_two_chars", {u"素材"_s, false, false});
    benchFindThroughPanel(editor, body, "find_through_panel_regex", {u"素材|文[章化]"_s, false, true});

    // Static, so the expression is built once for every baseline run.
    static const QRegularExpression spaces(u" {2,}"_s);
    benchCleanUp(editor, plain, body, "clean_extra_spaces", cleanExtraSpaces, [](const QString &text) {
        QString out = text;
        return out.replace(spaces, u" "_s);
    });
    benchCleanUp(editor, plain, body, "punctuation_to_full_width", convertPunctuationToFullWidth,
                 [](const QString &text) { return str2SBC(text); });
    return 0;
}
