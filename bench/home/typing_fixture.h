#pragma once

// What the home page's benchmarks type into: a Chinese body of a given size, a caret in its middle, keys.

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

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
