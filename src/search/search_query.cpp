/*
 * Turns the keyword field into a search key. foldKey trims the text and joins its words with '&'.
 * check then refuses an empty, repeated, too-many, too-short or too-long input by returning a
 * message with an empty key.
 */
#include "search_query.h"

#include "search_texts.h"
#include "text_utils.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace SearchQuery {

QString foldKey(const QString &fieldText)
{
    const QString text = TextUtils::trimmed(fieldText);
    QString key;
    key.reserve(text.size());
    // inSpace makes a run of several blanks yield a single '&'; trimming first keeps any '&' from
    // landing at either end.
    bool inSpace = false;
    for (const QChar c : text) {
        if (TextUtils::isTrimSpace(c.unicode())) {
            if (!inSpace)
                key += u'&';
            inSpace = true;
        } else {
            key += c;
            inSpace = false;
        }
    }
    return key;
}

Check check(const QString &fieldText, const QString &searchKey, bool hasResults)
{
    const QString key = foldKey(fieldText);
    if (key.isEmpty())
        return {{}, SearchTexts::emptyField()};
    // A repeat is refused only while the search on show has results, so a search that came back
    // empty may be sent again.
    if (key == searchKey && hasResults)
        return {{}, SearchTexts::unchanged()};
    // An "&" typed by the writer splits too, so "教育&&发展" holds an empty keyword.
    const QStringList parts = key.split(u'&');
    if (parts.size() > maxKeywords)
        return {{}, SearchTexts::tooManyKeywords()};
    for (const QString &part : parts) {
        // Lengths in UTF-16 code units.
        if (part.size() < minKeywordLength)
            return {{}, SearchTexts::keywordTooShort()};
        if (part.size() > maxKeywordLength)
            return {{}, SearchTexts::keywordTooLong()};
    }
    return {key, {}};
}

} // namespace SearchQuery
