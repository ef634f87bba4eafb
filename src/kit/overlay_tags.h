#pragma once

#include <QString>

// The tags under which overlays are shown and dismissed: the code that opens one and the code that
// closes it name the same constant. Literal-backed, so copies never allocate.
namespace OverlayTag {
using namespace Qt::StringLiterals;
inline const QString alert = u"alt"_s;
inline const QString verify = u"vrf"_s;
inline const QString about = u"about"_s;
inline const QString loginOrRegist = u"rld"_s;
inline const QString resetPsw = u"resetdlg"_s;
inline const QString changePsw = u"cpswdlg"_s;
inline const QString userInfo = u"infodlg"_s;
inline const QString tokenOut = u"tod"_s;
inline const QString feedback = u"fb"_s;
inline const QString useTip = u"usetip"_s;
inline const QString update = u"update"_s;
inline const QString installerReady = u"temp"_s;
inline const QString exportAtc = u"exp"_s;
inline const QString atcMgr = u"atcMgr"_s;
// Attached menus and hints.
inline const QString layout = u"layout"_s;
inline const QString menu = u"menu"_s; // the article switch menu and the format-cleaning menu
inline const QString ttSearch = u"ttSearch"_s;
inline const QString ttPage = u"ttPage"_s;
} // namespace OverlayTag
