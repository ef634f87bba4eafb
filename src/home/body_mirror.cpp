#include "body_mirror.h"

#include "text_utils.h"

#include <QDebug>
#include <QTextCursor>
#include <QTextDocument>

BodyMirror::BodyMirror(QTextDocument *document, QObject *parent) : QObject(parent), m_document(document)
{
    resync();
    connect(document, &QTextDocument::contentsChange, this, &BodyMirror::onContentsChange);
}

QStringView BodyMirror::trimmedView() const
{
    qsizetype begin = 0;
    qsizetype end = m_text.size();
    while (begin < end && TextUtils::isTrimSpace(m_text.at(begin).unicode()))
        ++begin;
    while (end > begin && TextUtils::isTrimSpace(m_text.at(end - 1).unicode()))
        --end;
    return QStringView(m_text).sliced(begin, end - begin);
}

QString BodyMirror::trimmedText() const
{
    const QStringView view = trimmedView();
    if (view.size() == m_text.size())
        return m_text;
    return view.toString();
}

qsizetype BodyMirror::countNonEmptyLines(QStringView text)
{
    qsizetype count = 0;
    qsizetype start = 0;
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

QString BodyMirror::documentText(int position, int length) const
{
    if (length <= 0)
        return {};
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void BodyMirror::resync()
{
    const int length = m_document->characterCount() - 1;
    m_text = documentText(0, length);
    m_paraCount = countNonEmptyLines(m_text);
}

void BodyMirror::onContentsChange(int position, int removed, int added)
{
    const qsizetype docLength = m_document->characterCount() - 1;
    // The document may report the final paragraph separator as part of a change (for example when the
    // whole text is replaced); clamp to the text, and fall back to a full copy whenever the numbers
    // cannot describe the change.
    if (position < 0 || position > m_text.size() || removed < 0 || added < 0) {
        resync();
        Q_EMIT changed(true);
        return;
    }
    const qsizetype rem = qMin<qsizetype>(removed, m_text.size() - position);
    const qsizetype add = qMin<qsizetype>(added, docLength - position);
    if (add < 0 || m_text.size() - rem + add != docLength) {
        resync();
        Q_EMIT changed(true);
        return;
    }

    const QString inserted = documentText(position, int(add));
    if (rem == add && QStringView(m_text).sliced(position, rem) == inserted) {
        Q_EMIT changed(false);
        return;
    }

    // The whole lines the edit touches, before and after it.
    const qsizetype lineStart = position == 0 ? 0 : QStringView(m_text).lastIndexOf(u'\n', position - 1) + 1;
    qsizetype lineEnd = m_text.indexOf(u'\n', position + rem);
    if (lineEnd < 0)
        lineEnd = m_text.size();
    const qsizetype before = countNonEmptyLines(QStringView(m_text).sliced(lineStart, lineEnd - lineStart));
    m_text.replace(position, rem, inserted);
    const qsizetype newLineEnd = lineEnd - rem + add;
    const qsizetype after = countNonEmptyLines(QStringView(m_text).sliced(lineStart, newLineEnd - lineStart));
    m_paraCount += after - before;
    Q_EMIT changed(true);
}
