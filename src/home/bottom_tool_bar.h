#pragma once

#include "drag_bar.h"

class CIconButton;
class QLabel;

// The bar at the foot of the editing column: the paragraph and character counts on a drag area, the
// usage-tips and feedback buttons at the right end.
class BottomToolBar : public DragBar {
    Q_OBJECT
public:
    explicit BottomToolBar(QWidget *parent = nullptr);

    void setCounts(qsizetype paraCount, qsizetype charCount);
    QLabel *paraLabel() const { return m_paraLabel; }
    QLabel *charLabel() const { return m_charLabel; }
    CIconButton *tipsButton() const { return m_tipsButton; }
    CIconButton *feedbackButton() const { return m_feedbackButton; }

private:
    void applyTheme();

    QLabel *m_paraLabel = nullptr;
    QLabel *m_charLabel = nullptr;
    CIconButton *m_tipsButton = nullptr;
    CIconButton *m_feedbackButton = nullptr;
};
