// The material index and the text helpers of the reference service, without a network.
#include "corpus.h"
#include "text_util.h"

#include <QTest>

using namespace yq;

class TstServerCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixtureCounts_data();
    void fixtureCounts();
    void longKeywordNeedsContiguousText();
    void fortuneEntryMarkupIsStripped();
    void signDateForms_data();
    void signDateForms();
};

// Each row gives an '&'-separated key and the counts findAll and findAny must return. The rows
// behave like an intersection and a union: one keyword gives equal counts, and one absent keyword
// drives "all" to 0 while "any" keeps the other keyword's 3 hits.
void TstServerCorpus::fixtureCounts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("all");
    QTest::addColumn<int>("any");
    QTest::addRow("one keyword") << QStringLiteral("春风") << 23 << 23;
    QTest::addRow("two keywords") << QStringLiteral("春风&明月") << 7 << 28;
    QTest::addRow("three keywords") << QStringLiteral("春风&明月&秋雨") << 2 << 36;
    QTest::addRow("four characters") << QStringLiteral("人工智能") << 3 << 3;
    QTest::addRow("across a line break") << QStringLiteral("故乡") << 1 << 1;
    QTest::addRow("absent") << QStringLiteral("火星") << 0 << 0;
    QTest::addRow("absent with present") << QStringLiteral("火星&教育") << 0 << 3;
}

void TstServerCorpus::fixtureCounts()
{
    QFETCH(QString, key);
    QFETCH(int, all);
    QFETCH(int, any);
    Corpus corpus;
    // The fixture is checked first against the 44 that loadTextFile returns. If the fixture file
    // changes, the test fails here instead of through every row's counts.
    QCOMPARE(corpus.loadTextFile(YANQI_FIXTURE_CORPUS), 44);
    std::vector<std::string> keywords;
    // A key without '&' gives a single keyword. toStdString hands the Chinese text on as UTF-8.
    for (const QString &k : key.split(QLatin1Char('&')))
        keywords.push_back(k.toStdString());
    QCOMPARE(int(corpus.findAll(keywords).size()), all);
    QCOMPARE(int(corpus.findAny(keywords).size()), any);
}

void TstServerCorpus::longKeywordNeedsContiguousText()
{
    Corpus corpus;
    // This paragraph holds 人工 and 智能 apart. So a search for 人工智能 must match the characters as one
    // run, not the pieces separately.
    corpus.addParagraph("公园里新修了人工湖，湖边的路灯也换成了智能照明。");
    corpus.addParagraph("人工智能正在改变写作。");
    corpus.addParagraph("人工智能正在改变写作。"); // duplicate, skipped
    QCOMPARE(corpus.size(), std::size_t(2));
    // Paragraph ids count from zero in insertion order. The duplicate added no id, so {1} is the
    // second paragraph.
    QCOMPARE(corpus.find("人工智能"), std::vector<std::uint32_t>{1});
    QCOMPARE(corpus.find("智能").size(), std::size_t(2));
    // Both paragraphs contain 人, yet a one-character key returns no hits.
    QVERIFY(corpus.find("人").empty());
}

void TstServerCorpus::fortuneEntryMarkupIsStripped()
{
    // The title and author lines carry ANSI colour sequences and are dropped. The verse lines are
    // joined with no separator between them.
    const std::string entry = "\x1b[32m《送别》\x1b[m\n\x1b[33m作者：王维\x1b[m\n下马饮君酒，问君何所之。\n"
                              "君言不得意，归卧南山陲。\n";
    QCOMPARE(Corpus::joinLines(Corpus::fortuneEntryLines(entry)),
             std::string("下马饮君酒，问君何所之。君言不得意，归卧南山陲。"));
    // Only the middle block survives: the opening line and the "--" attribution line are both
    // removed.
    const std::string prose = "要有礼貌\n\n在 Debian 这样的项目中，\n很难避免。\n\n"
                              "\x1b[33m    -- Debian \x1b[32m《行为准则》\x1b[m第一条\x1b[m\n";
    QCOMPARE(Corpus::joinLines(Corpus::fortuneEntryLines(prose)), std::string("在 Debian 这样的项目中，很难避免。"));
    // Latin words are joined with a single space, unlike the Chinese lines above.
    QCOMPARE(Corpus::joinLines({"plain", "words"}), std::string("plain words"));
}

void TstServerCorpus::signDateForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("micros"); // -1: rejected
    // The fraction is scaled to microseconds. For example, .123 adds 123000 to 1709626150 seconds
    // × 10⁶.
    QTest::addRow("milliseconds") << QStringLiteral("2024-03-05T08:09:10.123Z") << Q_INT64_C(1709626150123000);
    QTest::addRow("microseconds") << QStringLiteral("2024-03-05T08:09:10.123456Z") << Q_INT64_C(1709626150123456);
    // These rows show the rules: a fraction is required, only the Z suffix is accepted, the
    // calendar date is checked, and every field must be digits.
    QTest::addRow("no fraction") << QStringLiteral("2024-03-05T08:09:10Z") << Q_INT64_C(-1);
    QTest::addRow("offset") << QStringLiteral("2024-03-05T08:09:10.123+00:00") << Q_INT64_C(-1);
    QTest::addRow("bad day") << QStringLiteral("2024-02-30T08:09:10.123Z") << Q_INT64_C(-1);
    QTest::addRow("letters") << QStringLiteral("2024-03-05T08:0x:10.123Z") << Q_INT64_C(-1);
}

void TstServerCorpus::signDateForms()
{
    QFETCH(QString, text);
    QFETCH(qint64, micros);
    const auto parsed = parseSignDate(text.toStdString());
    // value_or maps a rejected parse, an empty optional, onto the -1 sentinel used in the data.
    QCOMPARE(parsed.value_or(-1), micros);
}

QTEST_GUILESS_MAIN(TstServerCorpus)
#include "tst_server_corpus.moc"
