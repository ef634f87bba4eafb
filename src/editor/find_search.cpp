#include "find_search.h"

#include <QStringMatcher>

#include <algorithm>

namespace {

// True when no character of the pattern has another case form, so case-insensitive matching of it is exact
// matching.
bool isCaseless(const QString &pattern)
{
    for (const QChar c : pattern) {
        if (c.isSurrogate())
            return false;
        if (c.toLower() != c || c.toUpper() != c || c.toTitleCase() != c || c.toCaseFolded() != c)
            return false;
        if (c.isLetter() && c.unicode() < 0x3000)
            return false; // letters below the CJK blocks may have special foldings
    }
    return true;
}

} // namespace

std::optional<QRegularExpression> findRegularExpression(const FindOptions &options)
{
    if (options.pattern.isEmpty())
        return std::nullopt;
    QRegularExpression::PatternOptions flags = QRegularExpression::NoPatternOption;
    if (!options.caseSensitive)
        flags |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(options.regex ? options.pattern : QRegularExpression::escape(options.pattern), flags);
    if (!re.isValid())
        return std::nullopt;
    return re;
}

QList<FindMatch> findAllMatches(const QString &text, const FindOptions &options)
{
    QList<FindMatch> matches;
    if (options.pattern.isEmpty())
        return matches;
    if (!options.regex && (options.caseSensitive || isCaseless(options.pattern))) {
        // A literal without case forms needs no regular-expression engine.
        const QStringMatcher matcher(options.pattern, Qt::CaseSensitive);
        const int length = int(options.pattern.size());
        qsizetype at = matcher.indexIn(text, 0);
        while (at >= 0) {
            matches.append({int(at), length});
            at = matcher.indexIn(text, at + length);
        }
        return matches;
    }
    const std::optional<QRegularExpression> re = findRegularExpression(options);
    if (!re)
        return matches;
    QRegularExpressionMatchIterator it = re->globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        matches.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    return matches;
}

int currentMatchIndex(const QList<FindMatch> &matches, int selectionStart, int selectionEnd)
{
    // Matches are sorted and do not overlap, so their starts and their ends both ascend.
    const auto after = std::upper_bound(matches.begin(), matches.end(), selectionStart,
                                        [](int pos, const FindMatch &m) { return pos < m.start; });
    int i = int(after - matches.begin()) - 1;
    if (i < 0)
        return 0;
    const FindMatch &m = matches.at(i);
    const bool contains = m.start <= selectionStart && selectionEnd <= m.end();
    if (contains || m.end() <= selectionStart)
        return i;
    // The match starting before the selection reaches past its start without holding it; the one before
    // ends at or before its own start.
    return i > 0 ? i - 1 : 0;
}

std::optional<FindResult> runFindSearch(const QString &text, const FindOptions &options, int selectionStart,
                                        int selectionEnd)
{
    QList<FindMatch> matches = findAllMatches(text, options);
    if (matches.isEmpty())
        return std::nullopt;
    FindResult result;
    result.index = currentMatchIndex(matches, selectionStart, selectionEnd);
    result.matches = std::move(matches);
    return result;
}
