/*
 * Holds the update flow's user-facing messages as inline functions. Each one builds its QString
 * from a UTF-16 literal whenever it is called, so callers share one spelling.
 */
#pragma once

#include <QString>

// The update flow's messages, each spelled once.
namespace UpdateTexts {
using namespace Qt::StringLiterals;
inline QString dialogTitle() { return u"发现新版本"_s; }
inline QString parseFailed() { return u"解析更新信息失败"_s; }
inline QString upToDate() { return u"当前已是最新版本"_s; }
inline QString noSize() { return u"下载错误，文件大小为 0"_s; }
inline QString cancelled() { return u"下载已取消"_s; }
// transferError and otherError end in a comma, unlike the complete messages around them.
inline QString transferError() { return u"下载错误，"_s; }
inline QString otherError() { return u"下载失败，"_s; }
inline QString notHttps() { return u"下载错误，安装包地址必须是 HTTPS"_s; }
inline QString badFileName() { return u"下载错误，安装包文件名无效"_s; }
inline QString noPath() { return u"下载路径为空，无法安装"_s; }
inline QString notVerified() { return u"安装包签名校验失败，已停止安装"_s; }
inline QString notOpened() { return u"无法拉起安装程序，请在安装包下载目录中手动打开"_s; }
inline QString launching() { return u"正在拉起安装程序，请稍后..."_s; }
} // namespace UpdateTexts
