/*
 * Checks the small shared pieces the rest of the program builds on, with no GUI.
 * TextUtils::trimmed strips Unicode white space and byte order marks but keeps zero-width spaces.
 * TextUtils::doubleText writes the shortest text that reads back as the same double, with one
 * decimal on whole numbers. StateCell emits changed only when its value differs. The global cells
 * start at the values shown below.
 */
#include "state_cells.h"
#include "text_utils.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TstCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trimmedRemovesUnicodeSpaceAndBom_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addRow("nominal: ascii spaces") << u"  a b \n"_s << u"a b"_s;
        QTest::addRow("nominal: ideographic space and BOM") << u"\u3000\uFEFF标题\u3000"_s << u"标题"_s;
        // Text made only of white space, a line separator included, ends up empty.
        QTest::addRow("robustness: only white space") << u" \t\r\n\u2028"_s << QString();
        QTest::addRow("robustness: zero width space is kept") << u"\u200Bx"_s << u"\u200Bx"_s;
        QTest::addRow("nominal: untouched") << u"正文"_s << u"正文"_s;
    }
    void trimmedRemovesUnicodeSpaceAndBom()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(TextUtils::trimmed(input), expected);
    }

    void doubleTextIsShortestRoundTrip_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("whole") << 14.0 << u"14.0"_s;
        QTest::addRow("fraction") << 1280.5 << u"1280.5"_s;
        // 1.1000000000000001 is the same double as 1.1, so the shortest text that reads back to it
        // is 1.1.
        QTest::addRow("tiny fraction") << 1.1000000000000001 << u"1.1"_s;
    }
    void doubleTextIsShortestRoundTrip()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(TextUtils::doubleText(value), expected);
    }

    void cellNotifiesOnlyOnChange()
    {
        StateCell<bool> cell(true);
        QSignalSpy spy(&cell, &StateCellBase::changed);
        cell.set(true);
        // Setting the value the cell already holds emits nothing.
        QCOMPARE(spy.count(), 0);
        cell.set(false);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(cell.get(), false);
    }

    // Each test program runs in its own process, and nothing here writes to these cells first.
    void globalCellsStartWithTheirInitialValues()
    {
        QCOMPARE(editorFontSizeProvider().get(), 14.0);
        QCOMPARE(isDarkProvider().get(), true);
        QCOMPARE(textScaleNumProvider().get(), 1.0);
        QVERIFY(!userInfoProvider().get().isLoggedIn());
    }
};

// Only a QCoreApplication is created, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TstCore)
#include "tst_core.moc"
