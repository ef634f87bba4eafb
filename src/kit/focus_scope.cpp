/*
 * Keeps Tab navigation inside one widget. focusables walks the window's focus chain and keeps the
 * enabled, visible, tab-focusable descendants. focusNextPrevChild cycles through that list and
 * wraps at both ends. A separate event filter lets an unmodified Escape close a menu.
 */
#include "focus_scope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

class MenuEscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Anything other than an unmodified Escape press passes through untouched.
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // The watched object is the menu the filter was installed on. Returning true consumes the
        // key.
        static_cast<QMenu *>(watched)->close();
        return true;
    }
};

} // namespace

FocusScope::FocusScope(QWidget *parent) : QWidget(parent) {}

QList<QWidget *> FocusScope::focusables() const
{
    QList<QWidget *> result;
    // The window's focus chain gives the tab order; keep the part of it that lies inside this scope.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // Widgets with a focus proxy are skipped, since their proxy takes the focus in their
        // place.
        if (!isAncestorOf(w) || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (w->isVisibleTo(this) && w->isEnabled())
            result.append(w);
    }
    return result;
}

void FocusScope::focusFirst()
{
    const QList<QWidget *> list = focusables();
    if (list.isEmpty())
        setFocus(Qt::OtherFocusReason);
    else
        list.constFirst()->setFocus(Qt::TabFocusReason);
}

bool FocusScope::focusNextPrevChild(bool next)
{
    const QList<QWidget *> list = focusables();
    if (list.isEmpty())
        return true; // nothing to move to, and the focus must not leave the scope
    QWidget *current = QApplication::focusWidget();
    // Climbs from a focused inner widget up to its nearest ancestor that is in the list.
    while (current && current != this && !list.contains(current) && isAncestorOf(current))
        current = current->parentWidget();
    const int index = list.indexOf(current);
    int target;
    if (index < 0)
        target = next ? 0 : int(list.size()) - 1;
    else
        target = (index + (next ? 1 : -1) + int(list.size())) % int(list.size());
    list.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void closeOnEscapeGivingFocusBack(QMenu *menu)
{
    // The filter is a child of the menu, so it is deleted along with it.
    menu->installEventFilter(new MenuEscapeFilter(menu));
}
