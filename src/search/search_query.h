#pragma once

#include <QString>

// Checking the keyword field and turning it into the search key.
namespace SearchQuery {

inline constexpr int maxKeywords = 3;
inline constexpr int minKeywordLength = 2;
inline constexpr int maxKeywordLength = 4;

// The field text with every run of white space (spaces, tabs, U+3000, …) replaced by one "&",
// after trimming both ends.
QString foldKey(const QString &fieldText);

// Either the key to search for, or the message that refuses the field (key empty then).
struct Check {
    QString key;
    QString message;
    bool ok() const { return message.isEmpty(); }
};

// searchKey and hasResults describe the search on show: repeating it is refused.
Check check(const QString &fieldText, const QString &searchKey, bool hasResults);

} // namespace SearchQuery
