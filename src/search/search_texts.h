/*
 * Holds the search panel's fixed texts as inline functions returning QString literals, so every
 * caller uses one definition.
 */
#pragma once

#include <QString>

// Every fixed text of the search panel, defined once.
namespace SearchTexts {

using namespace Qt::StringLiterals;

inline QString keywordHint() { return u"关键词 空格分隔"_s; }
inline QString searchTip() { return u"点击或回车键查询"_s; }
inline QString focusModeTip() { return u"精度优先"_s; }
inline QString moreModeTip() { return u"广度优先"_s; }
inline QString switchedToMore() { return u"已切换为广度优先模式"_s; }
inline QString switchedToFocus() { return u"已切换为精度优先模式"_s; }

// These five are the refusal messages SearchQuery::check returns in its message.
inline QString emptyField() { return u"请输入关键词"_s; }
inline QString unchanged() { return u"关键词未变化"_s; }
inline QString tooManyKeywords() { return u"关键词最多3个"_s; }
inline QString keywordTooShort() { return u"关键词至少2个字"_s; }
// Holds a '\n' between its two parts.
inline QString keywordTooLong() { return u"关键词最多4个字，\n否则请用空格拆分为两个词"_s; }

inline QString emptyResult() { return u"查询为空，换个关键词试试吧"_s; }
inline QString lastPage() { return u"已经是最后一页了"_s; }
inline QString firstPage() { return u"已经是第一页了"_s; }

// "第 1 / 1 页": page and last page counted from 0.
inline QString pageCounter(int curPage, int pageMax)
{
    // Both numbers are shown one higher than stored: curPage 2 and pageMax 4 give "第 3 / 5 页", and
    // a single page gives "第 1 / 1 页".
    return u"第 "_s + QString::number(curPage + 1) + u" / "_s + QString::number(pageMax + 1) + u" 页"_s;
}

} // namespace SearchTexts
