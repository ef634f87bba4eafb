/*
 * Shared fixed texts and the tags that identify each account dialog, as inline constants so that
 * every including file uses one instance.
 */
#pragma once

#include <QString>

// The fixed texts that more than one account dialog shows.
namespace AccountTexts {
using namespace Qt::StringLiterals;

// mailHint and enterMail hold the same text: one is a field hint, the other the message for an
// empty address.
inline const QString mailHint = u"请输入邮箱"_s;
inline const QString codeHint = u"邮箱验证码"_s;
inline const QString sendCode = u"发送验证码"_s;
inline const QString resendSuffix = u" 秒后重新发送"_s;
inline const QString codeSent = u"邮件验证码已发送，请注意查收"_s;
inline const QString enterMail = u"请输入邮箱"_s;
inline const QString badMail = u"邮箱地址无效，请检查"_s;
inline const QString encryptFailed = u"密码加密失败，请检查"_s;
inline const QString pleaseLogin = u"请先登录"_s;

// Dialog tags.
inline const QString loginTag = u"rld"_s;
inline const QString resetTag = u"resetdlg"_s;
inline const QString changeTag = u"cpswdlg"_s;
inline const QString infoTag = u"infodlg"_s;
inline const QString tokenOutTag = u"tod"_s;
inline const QString feedbackTag = u"fb"_s;

} // namespace AccountTexts
