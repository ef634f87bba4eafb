// Reading the update answer, naming the installer, and the daily first-use check with a hand-set clock.
#include "db_helper.h"
#include "first_use.h"
#include "installer_path.h"
#include "kv_keys.h"
#include "update_info.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Registers std::optional<QString> so that it can be a QTest data column in installerFileName_data
// and be compared with QCOMPARE.
Q_DECLARE_METATYPE(std::optional<QString>)

class TstUpdateLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void readsUpdateInfo_data();
    void readsUpdateInfo();
    void installerFileName_data();
    void installerFileName();
    void installerPathIsInOwnFolder();

    void sameDay_data();
    void sameDay();
    void storedDateForm();
    void dailyFirstUse();
    void unreadableStoredDate();

private:
    // One directory for the whole class, holding the database that every test shares.
    // dailyFirstUse therefore deletes the stored date first, and unreadableStoredDate overwrites
    // it.
    QTemporaryDir m_dir;
};

void TstUpdateLogic::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QCoro::waitFor(DbHelper::instance().init(m_dir.path())));
}

// readable is whether fromJson returns a value. newer is checked only for readable rows, with 1001
// as the boundary: 1002 is newer, while 1001 and 1000 are not.
void TstUpdateLogic::readsUpdateInfo_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("newer");
    const auto row = [](const char *name, const char *json, bool readable, bool newer) {
        QTest::newRow(name) << QByteArray(json) << readable << newer;
    };
    row("newer", R"({"version":"1.0.2","ver_num":1002,"url":"https://a.cn/s.exe","desc":"新\n功能"})", true, true);
    row("same build", R"({"version":"1.0.1","ver_num":1001,"url":"https://a.cn/s.exe","desc":""})", true, false);
    row("older", R"({"version":"1.0.0","ver_num":1000,"url":"https://a.cn/s.exe","desc":""})", true, false);
    // Keys other than the four read ones are ignored, not refused.
    row("extra keys kept out", R"({"version":"2","ver_num":2000,"url":"u","desc":"d","sig":"x"})", true, true);
    row("number as text", R"({"version":"1.0.2","ver_num":"1002","url":"https://a.cn/s.exe","desc":""})", false, false);
    row("fraction", R"({"version":"1.0.2","ver_num":1002.5,"url":"https://a.cn/s.exe","desc":""})", false, false);
    // A JSON fraction is refused even when its value is whole; ver_num must be an integer.
    row("whole fraction", R"({"version":"1.0.2","ver_num":1002.0,"url":"https://a.cn/s.exe","desc":""})", false, false);
    // 2^64−1 does not fit in a signed 64-bit integer, and the row expects refusal.
    row("beyond 64 bits", R"({"version":"9","ver_num":18446744073709551615,"url":"u","desc":""})", false, false);
    row("version not text", R"({"version":102,"ver_num":1002,"url":"https://a.cn/s.exe","desc":""})", false, false);
    row("url missing", R"({"version":"1.0.2","ver_num":1002,"desc":""})", false, false);
    // desc must be text. A null desc is refused, though an empty string is accepted (see "same
    // build").
    row("desc null", R"({"version":"1.0.2","ver_num":1002,"url":"u","desc":null})", false, false);
    row("not an object", R"([1002])", false, false);
}

void TstUpdateLogic::readsUpdateInfo()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(bool, newer);
    const std::optional<UpdateInfo> info = UpdateInfo::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(info.has_value(), readable);
    if (info)
        QCOMPARE(info->isNewer(), newer);
}

// Only https URLs yield a name. The name is the last path segment, percent-decoded. Anything that
// would be empty, leave the folder, or carry a drive prefix or control character gives nullopt.
void TstUpdateLogic::installerFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::optional<QString>>("name");
    const auto row = [](const char *tag, const QString &url, std::optional<QString> name) {
        QTest::newRow(tag) << url << name;
    };
    row("plain", u"https://a.cn/files/yanqi-setup-1.0.2.exe"_s, u"yanqi-setup-1.0.2.exe"_s);
    // The query and fragment are dropped before the name is taken, even when they contain "/../".
    row("query and fragment dropped", u"https://a.cn/f/setup.exe?token=1&x=/../y#frag"_s, u"setup.exe"_s);
    row("encoded letters decoded", u"https://a.cn/f/%E7%A0%9A%E6%A0%96.exe"_s, u"砚栖.exe"_s);
    row("plain http refused", u"http://a.cn/f/setup.exe"_s, std::nullopt);
    row("file scheme refused", u"file:///tmp/setup.exe"_s, std::nullopt);
    row("no name", u"https://a.cn/files/"_s, std::nullopt);
    row("no path", u"https://a.cn"_s, std::nullopt);
    row("dot dot", u"https://a.cn/files/.."_s, std::nullopt);
    // Decoding happens before the dot-dot check, so %2E%2E is refused like "..".
    row("encoded dot dot", u"https://a.cn/files/%2E%2E"_s, std::nullopt);
    row("encoded slash", u"https://a.cn/files/..%2F..%2Fevil.exe"_s, std::nullopt);
    row("encoded backslash", u"https://a.cn/files/..%5Cevil.exe"_s, std::nullopt);
    // "C:" inside a segment is refused because it would read as a drive prefix on Windows.
    row("drive letter", u"https://a.cn/files/C:evil.exe"_s, std::nullopt);
    row("control character", u"https://a.cn/files/a%0Ab.exe"_s, std::nullopt);
}

void TstUpdateLogic::installerFileName()
{
    QFETCH(QString, url);
    QFETCH(std::optional<QString>, name);
    QCOMPARE(InstallerPath::fileName(QUrl(url)), name);
}

void TstUpdateLogic::installerPathIsInOwnFolder()
{
    // The name goes under a "qirsen" folder inside the given directory: "/tmp/x/" plus s.exe gives
    // "/tmp/x/qirsen/s.exe". An empty directory gives nullopt.
    const std::optional<QString> path = InstallerPath::forUrl(u"/tmp/x/"_s, QUrl(u"https://a.cn/f/s.exe"_s));
    QVERIFY(path);
    QCOMPARE(*path, u"/tmp/x/qirsen/s.exe"_s);
    QVERIFY(!InstallerPath::forUrl(QString(), QUrl(u"https://a.cn/f/s.exe"_s)));
}

// The rows show that the calendar date must match in full: the same day of the month, one month or
// one year later, counts as another day.
void TstUpdateLogic::sameDay_data()
{
    QTest::addColumn<QDateTime>("a");
    QTest::addColumn<QDateTime>("b");
    QTest::addColumn<bool>("same");
    const QDate day(2024, 5, 1);
    QTest::newRow("morning and night") << QDateTime(day, QTime(0, 0)) << QDateTime(day, QTime(23, 59, 59, 999)) << true;
    QTest::newRow("23:59 and 00:01") << QDateTime(day, QTime(23, 59)) << QDateTime(day.addDays(1), QTime(0, 1)) << false;
    QTest::newRow("same day a month on") << QDateTime(day, QTime(9, 0)) << QDateTime(day.addMonths(1), QTime(9, 0)) << false;
    QTest::newRow("same day a year on") << QDateTime(day, QTime(9, 0)) << QDateTime(day.addYears(1), QTime(9, 0)) << false;
}

void TstUpdateLogic::sameDay()
{
    QFETCH(QDateTime, a);
    QFETCH(QDateTime, b);
    QFETCH(bool, same);
    QCOMPARE(isTheSameDay(a, b), same);
    // Checked in both orders, so isTheSameDay must not depend on which argument comes first.
    QCOMPARE(isTheSameDay(b, a), same);
}

void TstUpdateLogic::storedDateForm()
{
    const QDateTime t(QDate(2024, 5, 1), QTime(9, 30, 12, 345));
    // The stored form is ISO date and time with milliseconds always written: a whole second is
    // padded to ".000".
    QCOMPARE(openDateText(t), u"2024-05-01T09:30:12.345"_s);
    QCOMPARE(openDateText(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 12))), u"2024-05-01T09:30:12.000"_s);
    // A value with microseconds, as other builds may have written it, still reads.
    const QDateTime micro = QDateTime::fromString(u"2024-05-01T09:30:12.345678"_s, Qt::ISODateWithMs);
    QVERIFY(micro.isValid());
    QVERIFY(isTheSameDay(micro, t));
}

// The steps run in order against one stored value, so each expected state builds on the one
// before. Logs, tip offers and update checks are running totals, not per-step counts.
void TstUpdateLogic::dailyFirstUse()
{
    // Removing the stored date makes the first step a first start.
    QCoro::waitFor(DbHelper::instance().delKV(KvKey::latestOpenDate));
    QDateTime now(QDate(2024, 5, 1), QTime(9, 30, 12, 345));
    QStringList logs;
    int tipsOffered = 0;
    int updateChecks = 0;
    FirstUseActions actions;
    // All effects go through these hooks, so the test counts them without showing anything or
    // touching the network.
    actions.now = [&now] { return now; };
    actions.sendLog = [&logs](const QString &line) { logs.append(line); };
    actions.offerTips = [&tipsOffered] { ++tipsOffered; };
    actions.checkUpdate = [&updateChecks] { ++updateChecks; };
    // Reads back the stored last-open date after each step.
    const auto stored = [] { return QCoro::waitFor(DbHelper::instance().getKV(KvKey::latestOpenDate)); };

    struct Step {
        QDateTime at;
        FirstUse outcome;
        QString stored;
        QStringList logs;
        int tips;
        int checks;
    };
    const QDate day(2024, 5, 1);
    const QList<Step> steps{
        // Very first start: question, log line, no update check.
        {QDateTime(day, QTime(9, 30, 12, 345)), FirstUse::FirstStart, u"2024-05-01T09:30:12.345"_s,
         {u"App first use, 1.0.1"_s}, 1, 0},
        // Later that day: nothing.
        {QDateTime(day, QTime(23, 59)), FirstUse::SameDay, u"2024-05-01T09:30:12.345"_s, {u"App first use, 1.0.1"_s}, 1, 0},
        // Two minutes later it is another day.
        {QDateTime(day.addDays(1), QTime(0, 1)), FirstUse::NewDay, u"2024-05-02T00:01:00.000"_s,
         {u"App first use, 1.0.1"_s, u"1.0.1"_s}, 1, 1},
        // A third start that day does neither.
        {QDateTime(day.addDays(1), QTime(18, 0)), FirstUse::SameDay, u"2024-05-02T00:01:00.000"_s,
         {u"App first use, 1.0.1"_s, u"1.0.1"_s}, 1, 1},
        // The clock set back a day counts as another day.
        {QDateTime(day, QTime(12, 0)), FirstUse::NewDay, u"2024-05-01T12:00:00.000"_s,
         {u"App first use, 1.0.1"_s, u"1.0.1"_s, u"1.0.1"_s}, 1, 2},
    };
    // Each step sets the hand-held clock, runs one check, then compares the outcome, the stored
    // date and the totals with the row.
    for (const Step &step : steps) {
        now = step.at;
        QCOMPARE(QCoro::waitFor(checkDailyFirstUse(actions)), step.outcome);
        QCOMPARE(stored(), std::optional<QString>(step.stored));
        QCOMPARE(logs, step.logs);
        QCOMPARE(tipsOffered, step.tips);
        QCOMPARE(updateChecks, step.checks);
    }
}

void TstUpdateLogic::unreadableStoredDate()
{
    // A stored value that does not parse as a date.
    QCoro::waitFor(DbHelper::instance().setKV(KvKey::latestOpenDate, u"not a date"_s));
    int effects = 0;
    FirstUseActions actions;
    actions.sendLog = [&effects](const QString &) { ++effects; };
    actions.offerTips = [&effects] { ++effects; };
    actions.checkUpdate = [&effects] { ++effects; };
    // An unreadable date gives Unreadable. No hook is called, and the stored text is left exactly
    // as it was.
    QCOMPARE(QCoro::waitFor(checkDailyFirstUse(actions)), FirstUse::Unreadable);
    QCOMPARE(effects, 0);
    QCOMPARE(QCoro::waitFor(DbHelper::instance().getKV(KvKey::latestOpenDate)), std::optional<QString>(u"not a date"_s));
}

QTEST_MAIN(TstUpdateLogic)
#include "tst_update_logic.moc"
