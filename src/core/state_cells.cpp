/*
 * Each accessor keeps its cell as a function-local static, built with its start value on the first
 * call and shared from then on.
 */
#include "state_cells.h"

StateCell<UserInfo> &userInfoProvider()
{
    static StateCell<UserInfo> cell(UserInfo::empty());
    return cell;
}

StateCell<double> &editorFontSizeProvider()
{
    static StateCell<double> cell(14.0);
    return cell;
}

StateCell<bool> &isDarkProvider()
{
    static StateCell<bool> cell(true);
    return cell;
}

StateCell<double> &textScaleNumProvider()
{
    static StateCell<double> cell(1.0);
    return cell;
}
