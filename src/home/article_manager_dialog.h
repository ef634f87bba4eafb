#pragma once

#include "article.h"
#include "focus_scope.h"

#include <QCoro/QCoroTask>
#include <QList>

class ArticleSession;
class AtcListModel;
class QListView;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;

// The article manager: every stored article in a list, the selected one's content in a preview, and
// export, copy and delete for it. It only reads and deletes in the store; the page reconciles its current
// article after the dialog has closed (HomePage::showManageAtcDialog).
class ArticleManagerDialog : public FocusScope {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 550;
    static constexpr int maxContentHeight = 350;
    static constexpr int padding = 15;

    explicit ArticleManagerDialog(QWidget *parent = nullptr);

    // Reads the list, selects the first article and previews it; "返回" takes the focus 100 ms later.
    QCoro::Task<> getAtcs();
    // Asks, then deletes the selected article and loads the list again.
    void delCurArticle();
    void exportSelected();
    QCoro::Task<> copyAll();
    // Selects the article with id and previews it; answers for an earlier selection are dropped.
    QCoro::Task<> selectArticle(qint64 id);

    const QList<AtcInfo> &articles() const;
    qint64 selectedId() const { return m_selectedId; }
    QString preview() const { return m_preview; }
    QListView *listView() const { return m_list; }
    QPlainTextEdit *previewView() const { return m_previewView; }
    QPushButton *exportButton() const { return m_exportButton; }
    QPushButton *copyButton() const { return m_copyButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QPushButton *backButton() const { return m_backButton; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // After every load of the list and of a preview (tests wait on them).
    void listLoaded();
    void previewLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadPreview(qint64 id);
    QCoro::Task<> deleteArticle(qint64 id);
    void onCurrentRowChanged(const QModelIndex &current);
    const AtcInfo *selectedInfo() const;
    QWidget *buildPreview();
    QWidget *buildListColumn();
    QWidget *buildButtons();
    void applyTheme();

    AtcListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QPlainTextEdit *m_previewView = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_backButton = nullptr;

    qint64 m_selectedId = -1;
    qint64 m_previewId = -1; // whose content m_preview holds
    QString m_preview;
    quint64 m_previewSerial = 0;
};

// After the manager has closed: keeps the current article when it is still stored, else makes the first
// stored article current, or a new empty one when none is left.
QCoro::Task<> reconcileCurArticle(ArticleSession *session);
