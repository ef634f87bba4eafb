#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

class QTextDocument;

// A copy of the body text (lines joined with line feeds) kept in step with the editor's document from its
// contentsChange notifications, with the two counts of the bottom bar. Each change costs the size of the
// edit plus the lines it touches, not the size of the body, so typing stays cheap in long articles.
// The document never holds input-method preedit text, so neither does the copy.
class BodyMirror : public QObject {
    Q_OBJECT
public:
    explicit BodyMirror(QTextDocument *document, QObject *parent = nullptr);

    const QString &text() const { return m_text; }
    // UTF-16 code units of the untrimmed body, line feeds included.
    qsizetype charCount() const { return m_text.size(); }
    // Lines that are not empty (a line of spaces counts).
    qsizetype paraCount() const { return m_paraCount; }
    // The body without White_Space and U+FEFF at both ends, as a view into text().
    QStringView trimmedView() const;
    // The same as a string; shares text()'s buffer when nothing is trimmed.
    QString trimmedText() const;

    // Rebuilds the copy from the whole document.
    void resync();

    static qsizetype countNonEmptyLines(QStringView text);

Q_SIGNALS:
    // After every change notification of the document; textChanged is false when the text is the same
    // (a change of formats or of the input-method preedit only).
    void changed(bool textChanged);

private:
    void onContentsChange(int position, int removed, int added);
    QString documentText(int position, int length) const;

    QTextDocument *m_document;
    QString m_text;
    qsizetype m_paraCount = 0;
};
