#pragma once

#include <QWidget>

class FindController;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

// The find and replace bar over the editor's top-right corner: a find row, and a replace row in replace mode.
class CodeFindPanelView : public QWidget {
    Q_OBJECT
public:
    explicit CodeFindPanelView(FindController *controller, QWidget *parent = nullptr);

    // 0 when closed, 36 in find mode, 72 in replace mode.
    int preferredHeight() const;
    // Places the panel in the top-right corner of a box of the given width.
    void placeIn(const QRect &box);

    QLineEdit *findField() const { return m_findField; }
    QLineEdit *replaceField() const { return m_replaceField; }
    QToolButton *caseToggle() const { return m_caseToggle; }
    QToolButton *regexToggle() const { return m_regexToggle; }
    QLabel *counter() const { return m_counter; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *replaceButton() const { return m_replace; }
    QToolButton *replaceAllButton() const { return m_replaceAll; }

    static constexpr int panelWidth = 360;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void applyStyle();
    QLineEdit *makeField(QWidget *parent, int rightClearance);
    QToolButton *makeIconButton(QWidget *parent, const QString &icon, const QString &tooltip);
    QToolButton *makeToggle(QWidget *parent, const QString &text, const QString &tooltip);

    FindController *m_controller;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_panel = nullptr;
    QWidget *m_replaceRow = nullptr;
    QLineEdit *m_findField = nullptr;
    QLineEdit *m_replaceField = nullptr;
    QToolButton *m_caseToggle = nullptr;
    QToolButton *m_regexToggle = nullptr;
    QLabel *m_counter = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_close = nullptr;
    QToolButton *m_replace = nullptr;
    QToolButton *m_replaceAll = nullptr;
};
