// The home page's account entries: details, logout, feedback, and the service client's two login seams.
#include "home_page.h"

#include "bottom_tool_bar.h"
#include "home_builders.h"
#include "http_mgr.h"
#include "user_info_dialog.h"
#include "user_status_helper.h"

void HomePage::connectAccount()
{
    connect(m_bottomBar->feedbackButton(), &QAbstractButton::clicked, this, [this] { showFeedbackDialog(); });
    // Tied to the page: a page that is gone opens no dialog.
    HttpMgr &http = HttpMgr::instance();
    connect(&http, &HttpMgr::tokenExpired, this, [](const QString &message) { ::showTokenOutDialog(message); });
    connect(&http, &HttpMgr::newTokenReceived, this,
            [](const QString &token) { UserStatusHelper::instance().updateToken(token); });
}

void HomePage::showUserInfoDialog()
{
    ::showUserInfoDialog();
}

void HomePage::goLogout()
{
    ::goLogout();
}

void HomePage::showFeedbackDialog()
{
    QPointer<HomePage> self(this);
    ::showFeedbackDialog(m_feedbackDraft, [self](const FeedbackDraft &draft) {
        if (self)
            self->m_feedbackDraft = draft;
    });
}
