#pragma once

// What the home page's benchmarks type into: a Chinese body of a given size, a caret in its middle, keys;
// and the set-up they share.

#include "app_fonts.h"
#include "db_helper.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include <cstdio>

inline QString makeBody(int size)
{
    const QString paragraph = QStringLiteral("春风又绿江南岸，明月何时照我还。写作是一件需要耐心的事情，a few latin words too. ");
    QString body;
    body.reserve(size + 2 * paragraph.size() + 1);
    while (body.size() < size) {
        body += paragraph.repeated(2);
        body += u'\n';
    }
    body.truncate(size);
    return body;
}

inline void placeCursorMiddle(QPlainTextEdit *edit)
{
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition((edit->document()->characterCount() - 1) / 2);
    edit->setTextCursor(cursor);
}

inline void typeChar(QPlainTextEdit *edit, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
}

// Offscreen unless a platform was chosen; call before the application object is made.
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The bundled fonts and a store of the benchmark's own in dir; false, said on stderr, when it won't open.
inline bool openBenchStore(const QString &dir)
{
    AppFonts::ensureLoaded();
    DbHelper &db = DbHelper::instance();
    if (!QCoro::waitFor(db.init(dir))) {
        std::fprintf(stderr, "store: %s\n", qPrintable(db.errorString()));
        return false;
    }
    return true;
}
