#include "tool_tip_names.h"

#include <QAbstractButton>
#include <QEvent>

namespace {

// Set on a button whose accessible name came from its tool tip, so a later tool tip replaces it too.
constexpr char fromToolTip[] = "yanqiNameFromToolTip";

} // namespace

ToolTipNames::ToolTipNames(QObject *parent)
    : QObject(parent)
{
}

bool ToolTipNames::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTipChange) {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (button && button->text().isEmpty()
            && (button->accessibleName().isEmpty() || button->accessibleName() == button->toolTip()
                || button->property(fromToolTip).toBool())) {
            button->setAccessibleName(button->toolTip());
            button->setProperty(fromToolTip, true);
        }
    }
    return QObject::eventFilter(watched, event);
}
