/*
 * BodyText keeps a copy of the body text with a running count of its non-empty lines, updating the
 * count from each edit by recounting only the lines the edit touches. BodyEditFeed follows a
 * QTextDocument's contentsChange and emits each change as a BodyEdit (position, removed length,
 * inserted text with paragraph separators turned into '\n'), the form BodyText::apply takes. It
 * tracks the document's text length itself, and when a change's numbers do not agree with it,
 * sends the whole text through replaced instead.
 */
#include "body_mirror.h"

#include "text_utils.h"

#include <QTextCursor>
#include <QTextDocument>

void BodyText::reset(const QString &text)
{
    m_text = text;
    m_paraCount = countNonEmptyLines(m_text);
}

bool BodyText::apply(const BodyEdit &edit)
{
    // Position and removed length are clamped to the current text before slicing.
    const qsizetype position = qBound<qsizetype>(0, edit.position, m_text.size());
    const qsizetype removed = qBound<qsizetype>(0, edit.removed, m_text.size() - position);
    // An edit that puts back the same text changes nothing and returns false.
    if (removed == edit.inserted.size() && QStringView(m_text).sliced(position, removed) == edit.inserted)
        return false;

    // The whole lines the edit touches, before and after it.
    const qsizetype lineStart = position == 0 ? 0 : QStringView(m_text).lastIndexOf(u'\n', position - 1) + 1;
    // The end of the last line the removed span reaches, or the text's end.
    qsizetype lineEnd = m_text.indexOf(u'\n', position + removed);
    if (lineEnd < 0)
        lineEnd = m_text.size();
    const qsizetype before = countNonEmptyLines(QStringView(m_text).sliced(lineStart, lineEnd - lineStart));
    m_text.replace(position, removed, edit.inserted);
    const qsizetype newLineEnd = lineEnd - removed + edit.inserted.size();
    // For example, "ab\ncd" with "\n\n" inserted at 1: the touched line "ab" counted 1, the new
    // span "a\n\nb" ends at 2 - 0 + 2 = 4 and counts 2, so the count goes from 2 to 3.
    const qsizetype after = countNonEmptyLines(QStringView(m_text).sliced(lineStart, newLineEnd - lineStart));
    m_paraCount += after - before;
    return true;
}

// Drops leading and trailing characters that TextUtils::isTrimSpace accepts; the view points into
// m_text and is invalid after the next change.
QStringView BodyText::trimmedView() const
{
    qsizetype begin = 0;
    qsizetype end = m_text.size();
    while (begin < end && TextUtils::isTrimSpace(m_text.at(begin).unicode()))
        ++begin;
    while (end > begin && TextUtils::isTrimSpace(m_text.at(end - 1).unicode()))
        --end;
    return QStringView(m_text).sliced(begin, end - begin);
}

qsizetype BodyText::countNonEmptyLines(QStringView text)
{
    qsizetype count = 0;
    qsizetype start = 0;
    // The <= visits the empty segment after a final line feed: "a\n\nb\n" has segments "a", "",
    // "b" and "", giving 2; empty text gives 0.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end > start)
            ++count;
        start = end + 1;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------------

BodyEditFeed::BodyEditFeed(QTextDocument *document, QObject *parent) : QObject(parent), m_document(document)
{
    // characterCount includes the document's final paragraph separator, hence the minus one.
    m_length = m_document->characterCount() - 1;
    connect(document, &QTextDocument::contentsChange, this, &BodyEditFeed::onContentsChange);
}

QString BodyEditFeed::documentText(qsizetype position, qsizetype length) const
{
    if (length <= 0)
        return {};
    QTextCursor cursor(m_document);
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + length), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // selectedText marks block breaks with U+2029; they become line feeds to match the text
    // BodyText keeps.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString BodyEditFeed::wholeText() const
{
    return documentText(0, m_document->characterCount() - 1);
}

void BodyEditFeed::resync()
{
    m_length = m_document->characterCount() - 1;
    Q_EMIT replaced(wholeText());
}

void BodyEditFeed::onContentsChange(int position, int removed, int added)
{
    const qsizetype docLength = m_document->characterCount() - 1;
    // The document may count its final paragraph separator into a change (for example when the whole
    // text is replaced): clamp to the text, and send the whole text when the numbers do not add up.
    if (position < 0 || position > m_length || removed < 0 || added < 0) {
        resync();
        return;
    }
    // For example, with a tracked length 10 and a new length 4, a change at 0 removing 11 and
    // adding 5 clamps to 10 and 4, and 10 - 10 + 4 = 4 matches, so it goes out as an edit.
    const qsizetype rem = qMin<qsizetype>(removed, m_length - position);
    const qsizetype add = qMin<qsizetype>(added, docLength - position);
    if (add < 0 || m_length - rem + add != docLength) {
        resync();
        return;
    }
    // The length is updated before emitting, so the next change is checked against the new text.
    m_length = docLength;
    Q_EMIT edited(BodyEdit{position, rem, documentText(position, add)});
}
