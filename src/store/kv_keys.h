#pragma once

#include <QString>

// Every key of the key/value settings, each spelled once. The stored texts are part of the database's
// format and must never change. Literal-backed, so copies never allocate (and a copy made inside a
// co_await expression is safe to destroy twice under GCC 12).
namespace KvKey {
using namespace Qt::StringLiterals;
inline const QString windowSize = u"window_size"_s;
inline const QString layoutMode = u"layout_mode"_s;
inline const QString editorFontSize = u"editor_font_size"_s;
inline const QString textScale = u"text_scale"_s;
inline const QString isDark = u"is_dark"_s;
inline const QString curToken = u"cur_token"_s;
inline const QString curAccountInfo = u"cur_account_info"_s;
inline const QString lastCurArticleId = u"last_cur_article_id"_s;
inline const QString latestOpenDate = u"latest_open_date"_s;
inline const QString lastEmail = u"last_email"_s;
} // namespace KvKey
