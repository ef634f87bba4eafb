/*
 * Debug text of an article; title and content appear unquoted and whole.
 */
#include "article.h"

using namespace Qt::StringLiterals;

QString Article::toString() const
{
    return u"Article{id: "_s + QString::number(id) + u", title: "_s + title + u", content: "_s + content + u"}"_s;
}
