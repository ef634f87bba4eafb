#include "context_menu.h"

#include "editor_actions.h"
#include "editor_menu_item.h"
#include "overlay_host.h"

#include <QPlainTextEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

void ContextMenuControllerImpl::show(QPlainTextEdit *editor, const QPoint &pos)
{
    OverlayHost *host = OverlayHost::instance();
    if (!host || !editor)
        return;
    const QString menuTag = QString::fromLatin1(tag);
    host->dismiss(menuTag);
    // A point-sized anchor at the pointer: the host lays the menu out below it, left-aligned, and keeps it
    // inside the window near the edges.
    auto *anchor = new QWidget(editor);
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    anchor->setGeometry(pos.x(), pos.y(), 1, 0);
    anchor->show();

    auto *card = new EditorMenuCard(menuWidth, menuTag);
    QPointer<QPlainTextEdit> target(editor);
    auto add = [&](const QString &label, const QString &hint, void (*action)(QPlainTextEdit *)) {
        card->addHintItem(label, hint, [target, action, menuTag] {
            if (OverlayHost *h = OverlayHost::instance())
                h->dismiss(menuTag);
            if (target) {
                target->setFocus(Qt::PopupFocusReason);
                action(target);
            }
        });
    };
    add(u"剪切"_s, u"Ctrl+X"_s, EditorActions::cut);
    add(u"复制"_s, u"Ctrl+C"_s, EditorActions::copy);
    add(u"粘贴"_s, u"Ctrl+V"_s, EditorActions::paste);
    add(u"全选"_s, u"Ctrl+A"_s, [](QPlainTextEdit *e) { e->selectAll(); });

    AttachOptions options;
    options.side = Qt::BottomEdge;
    options.align = Qt::AlignLeft;
    // The host gives the focus back to the body when the menu closes.
    [](QCoro::Task<> shown, QPointer<QWidget> anchorWidget) -> QCoro::Task<> {
        co_await std::move(shown);
        if (anchorWidget)
            anchorWidget->deleteLater();
    }(host->showAttached(menuTag, anchor, card, options), anchor);
}
