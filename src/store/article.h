#pragma once

#include <QString>
#include <QtGlobal>

// One written article. title and content are stored trimmed by the editing area.
struct Article {
    // The id a new article carries until its first save gives it one.
    static constexpr qint64 autoId = 0;

    qint64 id = autoId;
    QString title;
    QString content;

    // Equal when title and content are equal; the id takes no part.
    bool operator==(const Article &o) const { return title == o.title && content == o.content; }
    QString toString() const;
};

// One row of the article list: isEmpty is true exactly when title and content are both empty.
struct AtcInfo {
    qint64 id = 0;
    QString title;
    bool isEmpty = true;

    bool operator==(const AtcInfo &) const = default;
};
