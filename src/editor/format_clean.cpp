/*
 * Implements the body clean-ups behind the format menu. The two replacements run a shared regular
 * expression through replaceAllInEditor. The two conversions map each UTF-16 code unit of the body
 * and hand the same-length result to applySameLengthChange, so only the changed runs are edited.
 * showFormatCleanMenu builds the menu whose entries run a clean-up, close the menu, refocus the
 * editor and show a toast.
 */
#include "format_clean.h"

#include "body_editor.h"
#include "editor_menu_item.h"
#include "overlay_host.h"
#include "text_edits.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shifts the 32 ASCII punctuation characters up by 0xFEE0 into the full-width block, e.g. '!' 0x21
// -> U+FF01. The full stop and comma are caught first, so '.' becomes U+3002 rather than U+FF0E.
// Letters, digits and space are left alone.
char16_t toFullWidth(char16_t c)
{
    if (c == u'.')
        return u'\u3002';
    if (c == u',')
        return u'\uFF0C';
    if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E))
        return char16_t(c + 0xFEE0);
    return c;
}

// Undoes toFullWidth and also maps U+3000 and U+3001. The range also brings full-width letters and
// digits down, e.g. U+FF21 -> 'A'.
char16_t toHalfWidth(char16_t c)
{
    if (c == u'\u3000')
        return u' ';
    if (c == u'\u3002')
        return u'.';
    if (c == u'\u3001')
        return u',';
    if (c >= 0xFF01 && c <= 0xFF5E)
        return char16_t(c - 0xFEE0);
    return c;
}

// The output always has the input's length, which convertBody relies on when it hands it to
// applySameLengthChange. Surrogate halves lie outside every mapped range and pass through
// unchanged.
template <typename Map>
QString mapCodeUnits(const QString &text, Map map)
{
    QString out(text.size(), Qt::Uninitialized);
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        dst[i] = map(src[i]);
    return out;
}

bool convertBody(QPlainTextEdit *editor, QString (*convert)(const QString &))
{
    const QString body = editorBodyText(editor);
    // Only the changed characters are rewritten: the same text, one undo step, less work for the layout.
    const bool changed = applySameLengthChange(editor, body, convert(body));
    revealCursorAt(editor, 0, 0);
    return changed;
}

// Built once on first use and shared by every call. Three or more line feeds mean two or more
// blank lines, so "a\n\n\n\nb" becomes "a\n\nb".
const QRegularExpression &blankLinesPattern()
{
    static const QRegularExpression re(u"\n{3,}"_s);
    return re;
}

const QRegularExpression &spacesPattern()
{
    // Only runs of U+0020 match; tabs and U+3000 are not touched.
    static const QRegularExpression re(u" {2,}"_s);
    return re;
}

} // namespace

QString str2SBC(const QString &text)
{
    return mapCodeUnits(text, toFullWidth);
}

QString str2DBC(const QString &text)
{
    return mapCodeUnits(text, toHalfWidth);
}

bool cleanExtraBlankLines(QPlainTextEdit *editor)
{
    return replaceAllInEditor(editor, blankLinesPattern(), u"\n\n"_s);
}

bool cleanExtraSpaces(QPlainTextEdit *editor)
{
    return replaceAllInEditor(editor, spacesPattern(), u" "_s);
}

bool convertPunctuationToFullWidth(QPlainTextEdit *editor)
{
    return convertBody(editor, str2SBC);
}

bool convertPunctuationToHalfWidth(QPlainTextEdit *editor)
{
    return convertBody(editor, str2DBC);
}

void showFormatCleanMenu(QWidget *anchor, BodyEditor *editor)
{
    OverlayHost *host = OverlayHost::instance();
    if (!host || !anchor || !editor)
        return;
    static const QString tag = u"menu"_s;
    auto *card = new EditorMenuCard(110);
    // The menu can outlive the editor. The QPointer then turns null, and the entries skip the
    // clean-up and the focus.
    QPointer<BodyEditor> target(editor);
    auto addItem = [&](const QString &label, bool (*clean)(QPlainTextEdit *), const QString &toast) {
        // The clean-up runs first, then the menu is closed by its tag, then focus moves, then the
        // toast shows. The toast appears even when the editor is gone or nothing changed.
        card->addItem(label, [target, clean, toast] {
            if (target)
                clean(target);
            if (OverlayHost *h = OverlayHost::instance())
                h->dismiss(tag);
            // The clean-up is an edit of the body: the next key and an undo belong there.
            if (target)
                target->setFocus(Qt::OtherFocusReason);
            showToast(toast, std::nullopt, true);
        });
    };
    addItem(u"清除多余空行"_s, cleanExtraBlankLines, u"已将多个连续空行换为一个空行"_s);
    addItem(u"清除多余空格"_s, cleanExtraSpaces, u"已将多个连续空格换为一个空格"_s);
    card->addDivider();
    addItem(u"标点转全角"_s, convertPunctuationToFullWidth, u"已将标点符号转换为全角"_s);
    addItem(u"标点转半角"_s, convertPunctuationToHalfWidth, u"已将标点符号转换为半角"_s);
    AttachOptions options;
    options.side = Qt::BottomEdge;
    options.align = Qt::AlignCenter;
    host->showAttached(tag, anchor, card, options);
}
