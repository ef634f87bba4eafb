#pragma once

// Kill trials for the store: a child process (this same executable, told so by the environment) types a
// fixed script of edits into two articles, acknowledging each save once the store has finished it; the
// parent kills it with SIGKILL at a random acknowledgement, reopens the store and checks that the text is
// the one of a step at or after the last acknowledged one, and that the database passes integrity_check.
#include "await_task.h"
#include "db_helper.h"
#include "sqlite_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <optional>

namespace KillTrials {

using namespace Qt::StringLiterals;

inline constexpr const char *dirVariable = "YANQI_KILL_TRIAL_DIR";
inline constexpr int steps = 300;

struct Step {
    int article = 0; // 0 or 1
    QString title;
    QString content;
};

// The same script for every run of one seed: typing, deleting, replacing, pasting, retitling, switching.
class Script {
public:
    explicit Script(quint32 seed) : m_random(seed)
    {
        for (QString &body : m_bodies) {
            for (int i = 0; i < 400; ++i)
                body += u"春风又绿江南岸，明月何时照我还。"_s.sliced(m_random.bounded(8), 8) + u'\n';
        }
    }

    Article initial(int article) const { return Article{article + 1, m_titles[article], m_bodies[article]}; }

    Step next()
    {
        if (m_random.bounded(40) == 0)
            m_article = 1 - m_article;
        QString &body = m_bodies[m_article];
        const qsizetype at = m_random.bounded(int(body.size() + 1));
        const qsizetype span = qMin<qsizetype>(m_random.bounded(1, 6), body.size() - at);
        switch (m_random.bounded(10)) {
        case 0:
            body.remove(at, span);
            break;
        case 1:
            body.replace(at, span, u"替换"_s);
            break;
        case 2:
            body.insert(at, u"粘贴的一大段文字。"_s.repeated(m_random.bounded(50, 400)));
            break;
        case 3:
            m_titles[m_article] = u"题目"_s + QString::number(m_random.bounded(1000));
            break;
        default:
            body.insert(at, QChar(u'一' + m_random.bounded(200)));
            break;
        }
        return Step{m_article, m_titles[m_article], body};
    }

private:
    QRandomGenerator m_random;
    std::array<QString, 2> m_bodies;
    std::array<QString, 2> m_titles{u"甲"_s, u"乙"_s};
    int m_article = 0;
};

// The child: returns the exit code. The two articles get ids 1 and 2.
inline int runChild(const QString &dir, quint32 seed)
{
    DbHelper &db = DbHelper::instance();
    if (!await(db.init(dir)))
        return 2;
    Script script(seed);
    for (int i = 0; i < 2; ++i) {
        Article article = script.initial(i);
        article.id = Article::autoId;
        await(db.saveArticle(article));
    }
    for (int i = 0; i < steps; ++i) {
        const Step step = script.next();
        await(db.saveArticle(Article{step.article + 1, step.title, step.content}));
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}

// Call first thing in main(): runs the child when this process is one.
inline std::optional<int> childMain(int argc, char **argv)
{
    const QByteArray dir = qgetenv(dirVariable);
    if (dir.isEmpty())
        return std::nullopt;
    QCoreApplication app(argc, argv);
    return runChild(QString::fromLocal8Bit(dir), qgetenv("YANQI_KILL_TRIAL_SEED").toUInt());
}

struct Result {
    quint32 seed = 0;
    int killedAfter = -1; // the last acknowledged step
    int found = -1; // the step whose text was reopened, -1 when none matched
    bool integrityOk = false;
    bool lost() const { return found < killedAfter; }
};

inline Result runTrial(quint32 seed, int killAfter)
{
    Result result;
    result.seed = seed;
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(dirVariable), dir.path());
    env.insert(u"YANQI_KILL_TRIAL_SEED"_s, QString::number(seed));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted())
        return result;
    QByteArray pending;
    while (result.killedAfter < killAfter && child.state() == QProcess::Running) {
        if (!child.canReadLine() && !child.waitForReadyRead(30000))
            break;
        while (child.canReadLine() && result.killedAfter < killAfter)
            result.killedAfter = child.readLine().trimmed().toInt();
    }
    child.kill(); // SIGKILL; TerminateProcess on Windows
    child.waitForFinished();

    const QString path = QDir(dir.path()).filePath(u"yanqi.db"_s);
    {
        SqliteDb raw;
        raw.open(path, SqliteDb::Mode::ReadWrite);
        SqliteStmt check = raw.prepare("PRAGMA integrity_check");
        result.integrityOk = check.step() && check.textAt(0) == u"ok"_s;
    }
    DbHelper &db = DbHelper::instance();
    if (!await(db.init(dir.path())))
        return result;
    const std::optional<Article> a = await(db.getArticle(1));
    const std::optional<Article> b = await(db.getArticle(2));
    db.close();
    if (!a || !b)
        return result;
    Script script(seed);
    std::array<Article, 2> expected{script.initial(0), script.initial(1)};
    for (int i = 0; i < steps; ++i) {
        const Step step = script.next();
        expected[step.article] = Article{step.article + 1, step.title, step.content};
        if (i >= result.killedAfter && *a == expected[0] && *b == expected[1]) {
            result.found = i;
            break;
        }
    }
    return result;
}

} // namespace KillTrials
