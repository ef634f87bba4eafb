/*
 * Builds and drives the feedback card: a nickname line, a body editor capped at maxContent units,
 * and clear, cancel and commit buttons. The caller's draft fills the fields at construction.
 * Cancel hands the trimmed entries back through the save callback, and a successful commit hands
 * back an empty draft. goCommit checks the entries and posts them under a busy flag and a loading
 * indicator, then clears the card and closes it after closeDelayMs.
 */
#include "feedback_dialog.h"

#include "account_texts.h"
#include "app_fonts.h"
#include "body_editor.h"
#include "color_scheme.h"
#include "dialog_kit.h"
#include "http_mgr.h"
#include "login_or_regist_dialog.h"
#include "overlay_host.h"
#include "state_cells.h"
#include "theme_style.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString tooLong = u"反馈内容太多啦，请勿超过200字哦"_s;

} // namespace

FeedbackDialog::FeedbackDialog(const FeedbackDraft &initDraft, std::function<void(const FeedbackDraft &)> onSaveDraft,
                               QWidget *parent)
    : AccountCard(340, QMargins(10, 10, 10, 10), parent), m_onSaveDraft(std::move(onSaveDraft))
{
    // The default size constraint set next stops the layout from resizing the card, so the card
    // keeps this fixed height, and the editor (stretch 1) takes whatever the other rows leave.
    setFixedHeight(230);
    QVBoxLayout *layout = content();
    layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    layout->addWidget(cDialogTitile(u"提交反馈"_s));
    layout->addSpacing(15);

    m_name = new QLineEdit;
    m_name->setPlaceholderText(u"请输入您的昵称"_s);
    QFont nameFont = AppFonts::oppo();
    nameFont.setPixelSize(14);
    m_name->setFont(nameFont);
    auto *nameBox = new QHBoxLayout;
    nameBox->setContentsMargins(5, 0, 5, 0);
    nameBox->addWidget(m_name);
    layout->addLayout(nameBox);
    layout->addSpacing(6);

    m_content = new BodyEditor;
    m_content->setEditorFontPixelSize(14);
    m_content->setFindEnabled(false);
    m_content->setContextMenuEnabled(false);
    m_content->setPlaceholderText(u"有什么用着不爽的地方，还是想要新功能？欢迎吐槽和各种建议，我们会认真查看哦~"_s);
    layout->addWidget(m_content, 1);
    layout->addSpacing(5);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    m_clear = cTextButton(u"清空"_s);
    m_cancel = cTextButton(u"取消"_s);
    m_commit = cFilledButton(u"提交"_s);
    row->addWidget(m_clear);
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addSpacing(10);
    row->addWidget(m_commit);
    layout->addLayout(row);

    m_name->setText(initDraft.name);
    m_content->loadText(initDraft.content);
    // Every committed change passes through capContent, so typed or pasted text above maxContent
    // is cut back at once.
    connect(m_content, &BodyEditor::committedTextChanged, this, [this] { capContent(); });
    // Clearing replaces the whole editor text with an empty string. The saved draft is untouched
    // until cancel or commit.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_name->clear();
        m_content->selectAll();
        m_content->insertAtCursor(QString());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onSaveDraft)
            m_onSaveDraft({m_name->text().trimmed(), m_content->committedText().trimmed()});
        if (OverlayHost *host = OverlayHost::instance())
            host->dismissContaining(this);
    });
    connect(m_commit, &QPushButton::clicked, this, [this] { goCommit(); });

    applyTheme();
    // Reruns the styling whenever the dark flag changes, for as long as the card lives.
    isDarkProvider().observe(this, [this] { applyTheme(); });
}

void FeedbackDialog::applyTheme()
{
    const ColorScheme &s = ColorScheme::forDark(isDarkProvider().get());
    const QString fill = getEditTextContainerBgColor(isDarkProvider().get()).name(QColor::HexArgb);
    m_name->setStyleSheet(u"QLineEdit { background-color: %1; color: %2; border: none; border-radius: 4px; padding: 4px 6px; }"_s
                              .arg(fill, s.onSurface.name()));
    m_content->setStyleSheet(u"QPlainTextEdit { background-color: %1; color: %2; border: none; border-radius: 4px; }"_s
                                 .arg(fill, s.onSurface.name()));
    ThemeStyle::setPaletteColor(m_content, QPalette::PlaceholderText, s.onSurfaceVariant);
    ThemeStyle::setPaletteColor(m_name, QPalette::PlaceholderText, s.onSurfaceVariant);
}

// Worked case: 201 units are typed, so cut starts at 200. If unit 199 is the first half of a
// surrogate pair, cut drops to 199 and the whole pair goes. The kept text replaces the content,
// the cursor moves to the end and the too-long toast shows.
void FeedbackDialog::capContent()
{
    const QString text = m_content->committedText();
    if (text.size() <= maxContent)
        return;
    // Never cut a surrogate pair in half: the cut would leave an unpaired unit in the text.
    qsizetype cut = maxContent;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    m_content->selectAll();
    m_content->insertAtCursor(text.left(cut));
    m_content->moveCursor(QTextCursor::End);
    showToast(tooLong, std::nullopt, true);
}

// The checks run before the busy hold is taken, so a refused entry leaves the flag clear. The
// order is: either field empty, then under minContent, then over maxContent. For example, a body
// of "  hi  " trims to 2 units and gets the too-short toast.
QCoro::Task<> FeedbackDialog::goCommit()
{
    if (m_busy.isBusy())
        co_return;
    const QString name = m_name->text().trimmed();
    const QString text = m_content->committedText().trimmed();
    if (name.isEmpty() || text.isEmpty()) {
        showToast(u"昵称和反馈内容不能为空"_s);
        co_return;
    }
    if (text.size() < minContent) {
        showToast(u"反馈内容太少啦，请多说一点吧"_s);
        co_return;
    }
    if (text.size() > maxContent) {
        showToast(tooLong);
        co_return;
    }
    // The card can be dismissed while the request or the alert is pending, so later steps reach it
    // only through this pointer.
    QPointer<FeedbackDialog> self(this);
    BusyFlag::Hold hold(&m_busy, this);
    nlohmann::ordered_json body;
    body["name"] = name.toStdString();
    body["content"] = text.toStdString();
    HttpResult result;
    {
        LoadingGuard loading;
        result = co_await HttpMgr::instance().post(u"user/feedback"_s, std::move(body));
    }
    if (!result.ok)
        co_return; // the client told the writer; the entries stay for another try
    co_await showAlertDialog(u"反馈提交成功，感谢您的关心！我们会及时查看并处理~"_s);
    if (!self)
        co_return;
    // Empties both fields and saves an empty draft, so the next opening starts blank.
    self->m_name->clear();
    self->m_content->selectAll();
    self->m_content->insertAtCursor(QString());
    if (self->m_onSaveDraft)
        self->m_onSaveDraft({});
    if (OverlayHost *host = OverlayHost::instance()) {
        // The delayed close checks host and dialog again, since either may be gone after
        // closeDelayMs.
        host->clock().callAfter(closeDelayMs, self, [self] {
            if (OverlayHost *h = OverlayHost::instance(); h && self)
                h->dismissContaining(self);
        });
    }
}

// Without an overlay host nothing is shown. A logged-out user gets a toast and the login dialog,
// and the feedback dialog is not opened after that login.
void showFeedbackDialog(const FeedbackDraft &draft, std::function<void(const FeedbackDraft &)> onSaveDraft)
{
    OverlayHost *host = OverlayHost::instance();
    if (!host)
        return;
    if (!userInfoProvider().get().isLoggedIn()) {
        showToast(AccountTexts::pleaseLogin);
        showLoginOrRegistDialog();
        return;
    }
    auto *dialog = new FeedbackDialog(draft, std::move(onSaveDraft));
    showAccountDialog(AccountTexts::feedbackTag, dialog, dialog->nameField());
}
