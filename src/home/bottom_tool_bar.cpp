#include "bottom_tool_bar.h"

#include "color_scheme.h"
#include "home_builders.h"
#include "state_cells.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

BottomToolBar::BottomToolBar(QWidget *parent) : DragBar(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(11, 0, 0, 0);
    layout->setSpacing(0);
    m_paraLabel = new QLabel;
    m_charLabel = new QLabel;
    for (QLabel *label : {m_paraLabel, m_charLabel}) {
        label->setFont(homeFont(12));
        layout->addWidget(label);
        layout->addSpacing(15);
    }
    layout->addStretch(1);
    // The usage tips and the feedback dialog come with their own dialogs.
    m_tipsButton = cIconBtn(u"使用技巧"_s, u"auto_awesome"_s, {});
    m_feedbackButton = cIconBtn(u"提交反馈"_s, u"feedback"_s, {});
    layout->addWidget(m_tipsButton);
    layout->addWidget(m_feedbackButton);
    setCounts(0, 0);
    applyTheme();
    isDarkProvider().observe(this, [this] { applyTheme(); });
}

void BottomToolBar::setCounts(qsizetype paraCount, qsizetype charCount)
{
    m_paraLabel->setText(u"段落数: "_s + QString::number(paraCount));
    m_charLabel->setText(u"总字数: "_s + QString::number(charCount));
}

void BottomToolBar::applyTheme()
{
    const QString style = u"color: %1; background: transparent;"_s.arg(
        currentScheme().onSurfaceVariant.name(QColor::HexArgb));
    m_paraLabel->setStyleSheet(style);
    m_charLabel->setStyleSheet(style);
}
