/*
 * Builds the editor's popup menu cards: a vertical column of dense entries, right-click rows with
 * a label and a key hint, and dividers. The rows take no keyboard focus, and the card takes it
 * when shown, so keyPressEvent sees Escape and asks the OverlayHost to dismiss the overlay under
 * m_tag. The style sheet is built from the ColorScheme for the current dark setting and handed to
 * isDarkProvider's observe as a callback that reapplies it.
 */
#include "editor_menu_item.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "overlay_host.h"
#include "state_cells.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFont pixelFont(int size)
{
    // Every row font is the app's oppo font with a pixel size, so it does not scale with point
    // settings.
    QFont font = AppFonts::oppo();
    font.setPixelSize(size);
    return font;
}

} // namespace

EditorMenuCard::EditorMenuCard(int width, const QString &tag, QWidget *parent) : CMenuCard(parent), m_tag(tag)
{
    setObjectName(u"editorMenuCard"_s);
    setFixedWidth(width);
    // StrongFocus lets the card hold the keyboard focus so Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    applyStyle();
    isDarkProvider().observe(this, [this] { applyStyle(); });
}

CMenuItemButton *EditorMenuCard::addItem(const QString &label, std::function<void()> action)
{
    CMenuItemButton *button = cMenuItemBtn(label, std::move(action), true);
    button->setCursor(Qt::PointingHandCursor);
    // Rows never take focus, so the focus stays on the card.
    button->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(button);
    return button;
}

QPushButton *EditorMenuCard::addHintItem(const QString &label, const QString &hint, std::function<void()> action)
{
    auto *button = new QPushButton(this);
    button->setObjectName(u"editorMenuHintItem"_s);
    // The same 120 x 32 as ContextMenuControllerImpl's menuWidth and rowHeight.
    button->setFixedSize(120, 32);
    button->setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(4);
    auto *text = new QLabel(label, button);
    text->setObjectName(u"editorMenuLabel"_s);
    text->setFont(pixelFont(13));
    auto *keys = new QLabel(hint, button);
    keys->setObjectName(u"editorMenuHint"_s);
    keys->setFont(pixelFont(12));
    // Clicks pass through the labels to the button, so the whole row is clickable and its hover
    // style applies.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    keys->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    row->addWidget(keys, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The action is moved into the lambda, which the connection keeps for the button's lifetime.
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    layout()->addWidget(button);
    return button;
}

void EditorMenuCard::addDivider()
{
    layout()->addWidget(cMenuDivider());
}

void EditorMenuCard::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape dismisses; the dismissal happens even without a host, the key being
    // accepted either way, and every other key goes to CMenuCard.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (OverlayHost *host = OverlayHost::instance())
            host->dismiss(m_tag);
        event->accept();
        return;
    }
    CMenuCard::keyPressEvent(event);
}

void EditorMenuCard::showEvent(QShowEvent *event)
{
    CMenuCard::showEvent(event);
    // Taking focus on each show makes Escape work without a click into the card first.
    setFocus(Qt::PopupFocusReason);
}

void EditorMenuCard::applyStyle()
{
    const ColorScheme &c = ColorScheme::forDark(isDarkProvider().get());
    // HexArgb keeps the hover colour's alpha; the other two colours are written without it.
    setStyleSheet(uR"(
#editorMenuHintItem { background: transparent; border: none; }
#editorMenuHintItem:hover { background: %1; }
#editorMenuLabel { color: %2; }
#editorMenuHint { color: %3; }
)"_s.arg(c.hover.name(QColor::HexArgb), c.onSurface.name(), c.outline.name()));
}
