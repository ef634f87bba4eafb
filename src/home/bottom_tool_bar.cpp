/*
 * Builds the bar at the foot of the editing column and the count labels on it. The paragraph and
 * character labels sit at the left with 15 units after each, then a stretch pushes the tips and
 * feedback buttons to the right end. setCounts hands both numbers to the labels. Each CountLabel
 * paints its caption and number itself and keeps the width its sizeHint reserved, asking for a new
 * layout only when the number outgrows that width or the font changes.
 */
#include "bottom_tool_bar.h"

#include "color_scheme.h"
#include "home_builders.h"
#include "state_cells.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

BottomToolBar::BottomToolBar(QWidget *parent) : DragBar(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(11, 0, 0, 0);
    layout->setSpacing(0);
    m_paraLabel = new CountLabel(u"段落数: "_s);
    m_charLabel = new CountLabel(u"总字数: "_s);
    for (CountLabel *label : {m_paraLabel, m_charLabel}) {
        layout->addWidget(label);
        layout->addSpacing(15);
    }
    layout->addStretch(1);
    // The usage tips come with their own dialog; the page wires the feedback button.
    m_tipsButton = cIconBtn(u"使用技巧"_s, u"auto_awesome"_s, {});
    m_feedbackButton = cIconBtn(u"提交反馈"_s, u"feedback"_s, {});
    layout->addWidget(m_tipsButton);
    layout->addWidget(m_feedbackButton);
}

void BottomToolBar::setCounts(qsizetype paraCount, qsizetype charCount)
{
    m_paraLabel->setCount(paraCount);
    m_charLabel->setCount(charCount);
}

CountLabel::CountLabel(const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption)
{
    setFont(homeFont(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents); // presses reach the drag area below
    // paintEvent reads the current scheme's colour, so a theme switch only needs a repaint.
    isDarkProvider().observe(this, [this] { update(); });
}

void CountLabel::setCount(qsizetype count)
{
    if (count == m_count)
        return;
    m_count = count;
    // Only a number with more digits than sizeHint last reserved needs more room; at 12 the hint
    // reserved 4 digits, so 9999 still repaints in place and 10000 calls updateGeometry.
    const int digits = int(QString::number(count).size());
    if (digits > m_reservedDigits)
        updateGeometry();
    update();
}

QSize CountLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    // Room for two more digits than shown, so the width rarely changes while typing.
    const int digits = qMax(int(QString::number(m_count).size()) + 2, 3);
    // The reserved width is recorded here so setCount can tell when the laid-out width is too
    // small; sizeHint is const, hence the cast.
    const_cast<CountLabel *>(this)->m_reservedDigits = digits;
    return {fm.horizontalAdvance(m_caption) + digits * fm.horizontalAdvance(u'0') + 2, fm.height() + 4};
}

bool CountLabel::event(QEvent *event)
{
    // A new font changes the metrics sizeHint measures, so the layout must ask again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    return QWidget::event(event);
}

void CountLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(currentScheme().onSurfaceVariant);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}
