#pragma once

#include "search_pages.h"
#include "toast_debounce.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

#include <functional>

class LoadingVeil;
class PageBar;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The material search panel: keywords in, pages of paragraphs out as cards; a click on a card hands its
// text to the home page. Its state lives as long as the panel, across layout changes.
class LeftPanel : public QWidget {
    Q_OBJECT
public:
    enum SearchMode { FocusMode = 1, MoreMode = 2 };
    using OnParaTap = std::function<void(const QString &text)>;

    static constexpr int toastMs = 1500;

    explicit LeftPanel(OnParaTap onParaTap, QWidget *parent = nullptr);
    ~LeftPanel() override;

    // Validates the keyword field and starts a new search (not waited for).
    void goQuery();
    QCoro::Task<> getLsFocus(QString key);
    QCoro::Task<> getLsMore(QString key, bool isGetNext = false);
    QCoro::Task<> getPageFocus(QString key);
    QCoro::Task<> getPageMore(QString key);
    void goNextPage();
    QCoro::Task<> nextPageFocus();
    void prevPage();
    // Switches between focus and more mode, and searches the field's keywords again.
    void switchMode();

    void showSearchToast(const QString &text);
    void showPageToast(const QString &text);

    int searchMode() const { return m_searchMode; }
    const SearchPages &pages() const { return m_pages; }
    const QString &focusId() const { return m_focusId; }
    // A request whose answer would change what is shown is on its way (the veil is up meanwhile).
    bool isLoading() const;
    // Requests on their way, including those whose answers will be dropped.
    int pendingRequests() const { return int(m_pending.size()); }

    QLineEdit *keywordField() const { return m_keywordField; }
    QToolButton *modeButton() const { return m_modeButton; }
    QToolButton *searchButton() const { return m_searchButton; }
    QToolButton *prevButton() const { return m_prevButton; }
    QToolButton *nextButton() const { return m_nextButton; }
    QLabel *pageCounter() const { return m_counter; }
    QWidget *resultList() const;
    QWidget *veil() const;
    PageBar *pageBar() const { return m_pageBar; }

Q_SIGNALS:
    // After every change of what the panel shows.
    void redrawn();

private:
    class LoadingScope;

    void buildUi();
    void applyTheme();
    void redraw();
    void rebuildCards();
    void scrollToTop();
    void showAnchoredToast(const QString &tag, const QString &text, QWidget *anchor, Qt::Edge side);
    QCoro::Task<> getPageCount(QString path, QString key);
    QCoro::Task<> fetchFirstPage(QString path, QString key, int mode);
    QCoro::Task<> fetchNextPage(int mode);

    OnParaTap m_onParaTap;
    SearchPages m_pages;
    int m_searchMode = FocusMode;
    int m_cacheMode = FocusMode;   // the mode that built the pages on show
    QString m_focusId = QStringLiteral("0");
    // One entry per request on its way: a first page carries its query serial, a next page the
    // generation of the pages it belongs to.
    struct Pending {
        quint64 id;
        bool firstPage;
        quint64 token;
    };
    QList<Pending> m_pending;
    quint64 m_pendingSerial = 0;
    quint64 m_querySerial = 0;     // a first page for an older query is dropped
    ToastDebounce m_toastDebounce;
    QHash<QString, quint64> m_toastSerial;

    QWidget *m_searchRow = nullptr;
    QToolButton *m_modeButton = nullptr;
    QLineEdit *m_keywordField = nullptr;
    QToolButton *m_searchButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_cardBox = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    LoadingVeil *m_veil = nullptr;
    PageBar *m_pageBar = nullptr;
    QToolButton *m_prevButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QLabel *m_counter = nullptr;
    QStringList m_shownParaLs;
    bool m_cardsBuilt = false;
};
