/*
 * Holds every fixed export string as an inline function that returns a new QString on each call,
 * so all callers share one wording.
 */
#pragma once

#include <QString>

// Every fixed text of the export, defined once.
namespace ExportTexts {

using namespace Qt::StringLiterals;

inline QString emptyArticle() { return u"文章为空，无需导出"_s; }
inline QString emptyTitle() { return u"【空标题】"_s; }
inline QString noArticle() { return u"文章不存在"_s; }
inline QString noFolder() { return u"无法获取保存位置目录"_s; }
// Both failure prefixes end in a comma because exportAs appends the system's reason after them.
inline QString txtFailed() { return u"导出为txt文件错误，"_s; }
inline QString pdfFailed() { return u"导出为PDF文件错误，"_s; }
inline QString fontMissing() { return u"无法加载字体 font/oppo.ttf"_s; }
inline QString pdfNotStarted() { return u"无法生成PDF文档"_s; }

inline QString dialogTitle() { return u"导出文章"_s; }
inline QString savedInBefore() { return u"导出的文件将保存在"_s; }
inline QString downloadsLink() { return u"下载目录"_s; }
inline QString savedInAfter() { return u"中。"_s; }
inline QString overwriteNote() { return u"多次导出会覆盖同名文件，请注意保存。"_s; }
inline QString asTxt() { return u"导出为 纯文本  (.txt 文件)"_s; }
inline QString asPdf() { return u"导出为 PDF文档 (.pdf 文件)"_s; }
inline QString back() { return u"返回"_s; }

// The completion question names the display title, not the cleaned file name.
inline QString done(const QString &displayTitle, const QString &extension)
{
    // Example: display title "Notes" with ".txt" names "Notes.txt", followed by a line feed before
    // the question.
    return u"导出完成，文件名为 "_s + displayTitle + extension + u" \n是否打开所在文件夹？"_s;
}

} // namespace ExportTexts
