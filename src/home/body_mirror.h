#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

class QTextDocument;

// One change of the body: `removed` UTF-16 units at `position` replaced by `inserted`.
struct BodyEdit {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted;
};

// A flat copy of the body (lines joined with line feeds) with its paragraph count, brought up to date
// edit by edit. Each edit costs the lines it touches plus moving the tail of the text; it is applied
// on the saver's thread, never on the UI thread.
class BodyText {
public:
    void reset(const QString &text);
    // Returns false when the edit replaced a range with the very same text.
    bool apply(const BodyEdit &edit);

    const QString &text() const { return m_text; }
    qsizetype paraCount() const { return m_paraCount; }
    // The body without White_Space and U+FEFF at both ends.
    QStringView trimmedView() const;

    // Lines that are not empty (a line of spaces counts).
    static qsizetype countNonEmptyLines(QStringView text);

private:
    QString m_text;
    qsizetype m_paraCount = 0;
};

// Turns the document's change notifications into edits, on the UI thread, at the cost of the edit only:
// the inserted text is read from the document, nothing else. The document never holds input-method
// preedit text, so neither do the edits.
class BodyEditFeed : public QObject {
    Q_OBJECT
public:
    explicit BodyEditFeed(QTextDocument *document, QObject *parent = nullptr);

    // UTF-16 units of the body, line feeds included.
    qsizetype length() const { return m_length; }
    // The whole body as the editor holds it (block separators as line feeds).
    QString wholeText() const;
    // Starts over from the whole text (after a load).
    void resync();

Q_SIGNALS:
    void edited(const BodyEdit &edit);
    // The notification could not describe the change: here is the whole text instead.
    void replaced(const QString &text);

private:
    void onContentsChange(int position, int removed, int added);
    QString documentText(qsizetype position, qsizetype length) const;

    QTextDocument *m_document;
    qsizetype m_length = 0;
};
