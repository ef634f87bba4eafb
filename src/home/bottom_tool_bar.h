#pragma once

#include "drag_bar.h"

class CIconButton;

// One count of the bar ("段落数: 12"). Changing the number repaints it, and asks for more room only when
// the text no longer fits, so typing never sets off a relayout of the page.
class CountLabel : public QWidget {
    Q_OBJECT
public:
    explicit CountLabel(const QString &caption, QWidget *parent = nullptr);

    void setCount(qsizetype count);
    QString text() const { return m_caption + QString::number(m_count); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_caption;
    qsizetype m_count = 0;
    int m_reservedDigits = 0;
};

// The bar at the foot of the editing column: the paragraph and character counts on a drag area, the
// usage-tips and feedback buttons at the right end.
class BottomToolBar : public DragBar {
    Q_OBJECT
public:
    explicit BottomToolBar(QWidget *parent = nullptr);

    void setCounts(qsizetype paraCount, qsizetype charCount);
    CountLabel *paraLabel() const { return m_paraLabel; }
    CountLabel *charLabel() const { return m_charLabel; }
    CIconButton *tipsButton() const { return m_tipsButton; }
    CIconButton *feedbackButton() const { return m_feedbackButton; }

private:
    CountLabel *m_paraLabel = nullptr;
    CountLabel *m_charLabel = nullptr;
    CIconButton *m_tipsButton = nullptr;
    CIconButton *m_feedbackButton = nullptr;
};
