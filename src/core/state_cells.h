#pragma once

#include "state_cell.h"
#include "user_info.h"

// The four global state cells shared by the screens; each is created on first use.
StateCell<UserInfo> &userInfoProvider();
StateCell<double> &editorFontSizeProvider(); // points, 14.0 at start
StateCell<bool> &isDarkProvider();           // dark at start
StateCell<double> &textScaleNumProvider();   // 1.0 at start
