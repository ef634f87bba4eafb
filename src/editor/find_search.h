#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

// What a search looks for.
struct FindOptions {
    QString pattern;
    bool caseSensitive = false;
    bool regex = false;
    bool operator==(const FindOptions &o) const = default;
};

// A match as code-unit offsets into the body text (which are also document positions).
struct FindMatch {
    int start = 0;
    int length = 0;
    int end() const { return start + length; }
    bool operator==(const FindMatch &o) const = default;
};

struct FindResult {
    QList<FindMatch> matches; // in text order, never empty
    int index = 0;            // the current match
    bool stale = false;       // the body changed after it was computed
};

// The regular expression a search runs: plain text is escaped; matching is case-insensitive unless asked,
// never multi-line or dot-all. nullopt for an empty or invalid pattern.
std::optional<QRegularExpression> findRegularExpression(const FindOptions &options);

// All non-overlapping matches, left to right; empty matches are stepped over as a global match does.
QList<FindMatch> findAllMatches(const QString &text, const FindOptions &options);

// The last match that contains the selection or ends at or before its start; else the first.
int currentMatchIndex(const QList<FindMatch> &matches, int selectionStart, int selectionEnd);

// The whole search as the worker runs it: nullopt when there is nothing to show.
std::optional<FindResult> runFindSearch(const QString &text, const FindOptions &options, int selectionStart,
                                        int selectionEnd);
