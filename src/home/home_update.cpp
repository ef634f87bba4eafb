// The home page's ties to the first-use check, the usage tips and the update check.
#include "home_page.h"

#include "bottom_tool_bar.h"
#include "first_use.h"
#include "home_builders.h"
#include "top_menu_bar.h"
#include "update_check.h"
#include "use_tip_dialog.h"

#include <QAction>

void HomePage::wireHelpEntries()
{
    connect(m_topBar->useTipAction(), &QAction::triggered, this, [this] { showUseTipDialog(); });
    connect(m_topBar->checkUpdateAction(), &QAction::triggered, this, [this] { goCheckUpdateHandly(); });
    connect(m_bottomBar->tipsButton(), &QAbstractButton::clicked, this, [this] { showUseTipDialog(); });
}

QCoro::Task<> HomePage::checkDailyFirstUse()
{
    // The question, the log lines and the automatic check are the standard ones.
    QCoro::Task<FirstUse> check = ::checkDailyFirstUse();
    co_await check;
}

QCoro::Task<> HomePage::showUseTipDialog()
{
    return ::showUseTipDialog();
}

QCoro::Task<> HomePage::goCheckUpdateHandly()
{
    return ::goCheckUpdateHandly();
}

QCoro::Task<> HomePage::goCheckUpdateAuto()
{
    return ::goCheckUpdateAuto();
}
