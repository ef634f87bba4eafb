#pragma once

#include "article.h"
#include "article_session.h"
#include "feedback_dialog.h"
#include "layout_mode.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BodyEditor;
class BodyEditFeed;
class BodySaver;
class BottomToolBar;
class CIconButton;
class HomeDivider;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;
class TopMenuBar;

// The application's only screen: the top bar, then a row with the search panel, the divider and the
// editing column. It owns the article being edited, the layout mode and the search panel's width.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

    static constexpr double initialLeftPanelWidth = 220;
    static constexpr double leftPanelMinWidth = 175;
    static constexpr double dividerReach = 15;

    // ---- the search panel slot
    // Puts panel in the search panel's place (the page takes ownership; the previous one is deleted).
    void setLeftPanel(QWidget *panel);
    QWidget *leftPanel() const { return m_leftPanel; }
    // What the search panel calls with the text of a chosen result.
    std::function<void(const QString &)> insertionCallback();
    void insertText(const QString &text);

    // ---- layout
    LayoutMode layoutMode() const { return m_layoutMode; }
    double leftPanelWidth() const { return m_leftPanelWidth; }
    double leftPanelMaxWidth() const { return m_leftPanelMaxWidth; }
    bool dividerHovered() const;
    QCoro::Task<> initLayoutMode();
    void updateLayoutMode(LayoutMode mode);
    void showLayoutMenu(QWidget *anchor);
    void onWindowResize();
    // One drag step of the divider: horizontal movement delta, pointer position windowX in the window.
    void onDividerDrag(double delta, double windowX);
    void showCloseDialog();

    // ---- articles
    // The article flows live in the session; these forward to it.
    ArticleSession *session() const { return m_session; }
    const std::optional<Article> &curArticle() const;
    QCoro::Task<> initArticle();
    // Makes article current and loads it into the editing area; has no wait of its own.
    void updateCurArticle(const Article &article);
    QCoro::Task<> createNewArticle(QList<AtcInfo> ls);
    QCoro::Task<bool> switchToAtticle(qint64 id);
    QCoro::Task<> showArticleSwitchMenu(QWidget *anchor);
    static double getAtcSwtichMenuWidth(const QStringList &titles);
    // A row of the switch menu: switches, then closes the menu, or says why it cannot.
    QCoro::Task<> switchFromMenu(qint64 id);
    // The File menu's "新建文章": reads the list, then creates or reuses an empty article.
    QCoro::Task<> newArticleFromMenu();
    // The article manager; once it has closed, repairs the current article should it have been deleted.
    QCoro::Task<> showManageAtcDialog();

    // ---- editing area
    QLineEdit *titleEdit() const { return m_titleEdit; }
    BodyEditor *bodyEditor() const { return m_bodyEditor; }
    qsizetype charCount() const;
    // Follows the body one event-loop turn behind: it is counted off the UI thread.
    qsizetype paraCount() const;
    // Every edit of the body has been counted and compared (and stored when it changed the record).
    bool isBodyIdle() const;
    // Brings curArticle up to the body at once and stores it when it changed (before a switch, export
    // or close, which cannot wait for the counting thread).
    void syncCurArticle();

    // ---- account
    void showUserInfoDialog();
    void goLogout();
    void showFeedbackDialog();
    // What the feedback dialog handed back when it was last cancelled; in memory only.
    const FeedbackDraft &feedbackDraft() const { return m_feedbackDraft; }

    // ---- first use, usage tips, updates
    QCoro::Task<> checkDailyFirstUse();
    QCoro::Task<> showUseTipDialog();
    QCoro::Task<> goCheckUpdateHandly();
    QCoro::Task<> goCheckUpdateAuto();

    // ---- parts
    TopMenuBar *topMenuBar() const { return m_topBar; }
    BottomToolBar *bottomToolBar() const { return m_bottomBar; }
    HomeDivider *divider() const { return m_divider; }
    QWidget *mainArea() const { return m_mainArea; }
    QWidget *leftPanelSlot() const { return m_leftBox; }
    CIconButton *switchButton() const { return m_switchButton; }
    CIconButton *cleanButton() const { return m_cleanButton; }
    CIconButton *exportButton() const { return m_exportButton; }

Q_SIGNALS:
    // After each change of the current article (load, switch, creation).
    void curArticleChanged();
    // After the layout mode, the panel width or the divider changed.
    void layoutChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void start();
    void initEditorCtrls();
    void onTitleChanged(const QString &text);
    void onTrimmedBody(const QString &trimmed);
    void updateCounts();
    void loadArticle(const Article &article);
    void showSessionNotice(ArticleSession::Notice notice);
    void redraw();
    QWidget *buildMainArea();
    void applyEditorTheme();
    void onExport();
    void showCleanMenu();
    void connectAccount();
    void wireHelpEntries();

    // Widgets
    TopMenuBar *m_topBar = nullptr;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_leftBox = nullptr;
    QVBoxLayout *m_leftBoxLayout = nullptr;
    QPointer<QWidget> m_leftPanel;
    HomeDivider *m_divider = nullptr;
    QWidget *m_mainArea = nullptr;
    QLineEdit *m_titleEdit = nullptr;
    BodyEditor *m_bodyEditor = nullptr;
    BottomToolBar *m_bottomBar = nullptr;
    CIconButton *m_switchButton = nullptr;
    CIconButton *m_cleanButton = nullptr;
    CIconButton *m_exportButton = nullptr;
    BodyEditFeed *m_feed = nullptr;
    BodySaver *m_saver = nullptr;

    // State
    ArticleSession *m_session = nullptr;
    double m_leftPanelWidth = initialLeftPanelWidth;
    double m_leftPanelMaxWidth = 400;
    LayoutMode m_layoutMode = LayoutMode::TwoPanels;
    bool m_started = false;
    bool m_listening = false;
    QPointer<QWidget> m_window;
    FeedbackDraft m_feedbackDraft;
};
