/*
 * Builds the find and replace bar as a panel of fixed 360-pixel width inside a scroll area with
 * both scroll bars off, so a narrower widget clips the panel instead of squeezing its rows. Edits
 * in the two fields go to the FindController, and the controller's stateChanged, findTextReset and
 * focus requests bring the panel back in line through refresh and the focus lambdas. The case and
 * regex toggles are children of the find field, not of any layout, so the event filter places them
 * over the field's right end on each resize; it also turns Enter into next or previous match.
 * applyStyle rebuilds colors and icons whenever the dark-mode provider changes.
 */
#include "code_find_panel_view.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "find_controller.h"
#include "state_cells.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Height of one row; the find row and the replace row both use it.
constexpr int rowHeight = 36;
// 360 / 1.75 is about 205.7, which padded rounds to a 206-pixel box.
constexpr double fieldWidth = CodeFindPanelView::panelWidth / 1.75;
constexpr int toggleWidth = 23; // 22.5 rounded to whole pixels
constexpr int iconSize = 16;
constexpr int iconButtonSize = 30;

// Panel text uses the application font at a pixel size, so it lines up with the pixel constants
// above.
QFont pixelFont(int size)
{
    QFont font = AppFonts::oppo();
    font.setPixelSize(size);
    return font;
}

// The field's box with 5 units clear left and right and 2.5 above and below.
QWidget *padded(QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    // Margins are whole pixels, so the 2.5 units above and below become 3 above and 2 below.
    layout->setContentsMargins(5, 3, 5, 2);
    layout->setSpacing(0);
    layout->addWidget(field);
    // With 5 pixels clear on each side, the field itself is 206 - 10 = 196 pixels wide.
    box->setFixedSize(qRound(fieldWidth), rowHeight);
    return box;
}

} // namespace

CodeFindPanelView::CodeFindPanelView(FindController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"codeFindPanel"_s);
    // Because the panel is not resizable inside the scroll area, it keeps its fixed width when
    // placeIn gives this widget less than 360 pixels.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);

    m_panel = new QWidget;
    m_panel->setObjectName(u"codeFindPanelBody"_s);
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    auto *rows = new QVBoxLayout(m_panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto *findRow = new QWidget(m_panel);
    findRow->setFixedHeight(rowHeight);
    auto *findLayout = new QHBoxLayout(findRow);
    findLayout->setContentsMargins(0, 0, 4, 0);
    findLayout->setSpacing(2);
    // A clearance of 45 gives a right text margin of 40, plus the style sheet's 5-pixel padding,
    // which keeps typed text out from under the two toggles laid over the field's right end.
    m_findField = makeField(findRow, 45);
    findLayout->addWidget(padded(m_findField, findRow));
    // The toggles are parented to the find field and added to no layout; eventFilter positions
    // them.
    m_caseToggle = makeToggle(m_findField, u"Aa"_s, u"是否大小写敏感"_s);
    m_regexToggle = makeToggle(m_findField, u".*"_s, u"是否使用正则"_s);
    m_counter = new QLabel(u"none"_s, findRow);
    m_counter->setObjectName(u"codeFindCounter"_s);
    m_counter->setFont(pixelFont(12));
    findLayout->addWidget(m_counter);
    findLayout->addStretch(1);
    m_previous = makeIconButton(findRow, u"arrow_upward"_s, u"上一个"_s);
    m_next = makeIconButton(findRow, u"arrow_downward"_s, u"下一个"_s);
    m_close = makeIconButton(findRow, u"close"_s, u"关闭"_s);
    findLayout->addWidget(m_previous);
    findLayout->addWidget(m_next);
    findLayout->addWidget(m_close);
    rows->addWidget(findRow);

    m_replaceRow = new QWidget(m_panel);
    m_replaceRow->setFixedHeight(rowHeight);
    auto *replaceLayout = new QHBoxLayout(m_replaceRow);
    replaceLayout->setContentsMargins(0, 0, 4, 0);
    replaceLayout->setSpacing(2);
    // A clearance of 5 leaves a text margin of zero, so only the style sheet padding applies.
    m_replaceField = makeField(m_replaceRow, 5);
    replaceLayout->addWidget(padded(m_replaceField, m_replaceRow));
    m_replace = makeIconButton(m_replaceRow, u"done"_s, u"替换"_s);
    m_replaceAll = makeIconButton(m_replaceRow, u"done_all"_s, u"替换全部"_s);
    replaceLayout->addWidget(m_replace);
    replaceLayout->addWidget(m_replaceAll);
    replaceLayout->addStretch(1);
    rows->addWidget(m_replaceRow);

    m_panel->setFixedWidth(panelWidth);
    m_scroll->setWidget(m_panel);

    // Seeding from the controller lets a panel made later show the search already in progress.
    m_findField->setText(controller->findText());
    m_replaceField->setText(controller->replaceText());
    // textEdited fires only for user edits, not for setText, so the setText calls in refresh and
    // the reset lambda do not feed back into the controller.
    connect(m_findField, &QLineEdit::textEdited, controller, &FindController::setFindText);
    connect(m_replaceField, &QLineEdit::textEdited, controller, &FindController::setReplaceText);
    connect(controller, &FindController::findTextReset, this, [this](const QString &text) {
        // Skipping an equal text keeps setText from resetting the cursor and selection while the
        // user types.
        if (m_findField->text() != text)
            m_findField->setText(text);
    });
    connect(controller, &FindController::focusFindFieldRequested, this, [this] {
        m_findField->setFocus(Qt::ShortcutFocusReason);
        // Selecting the whole query means the next keystroke replaces it.
        m_findField->selectAll();
    });
    connect(controller, &FindController::focusReplaceFieldRequested, this, [this] {
        m_replaceField->setFocus(Qt::ShortcutFocusReason);
        m_replaceField->selectAll();
    });
    // A click flips the button's own check, but refresh then sets it from the controller, so the
    // controller's flags decide what the toggle shows.
    connect(m_caseToggle, &QToolButton::clicked, controller, &FindController::toggleCaseSensitive);
    connect(m_regexToggle, &QToolButton::clicked, controller, &FindController::toggleRegex);
    connect(m_previous, &QToolButton::clicked, controller, &FindController::previousMatch);
    connect(m_next, &QToolButton::clicked, controller, &FindController::nextMatch);
    connect(m_close, &QToolButton::clicked, controller, &FindController::close);
    connect(m_replace, &QToolButton::clicked, controller, &FindController::replaceCurrent);
    connect(m_replaceAll, &QToolButton::clicked, controller, &FindController::replaceAll);
    connect(controller, &FindController::stateChanged, this, &CodeFindPanelView::refresh);
    m_findField->installEventFilter(this);
    m_replaceField->installEventFilter(this);

    // The observer restyles on each theme change; the two calls after it give the panel its colors
    // and state right away.
    isDarkProvider().observe(this, [this] { applyStyle(); });
    applyStyle();
    refresh();
}

int CodeFindPanelView::preferredHeight() const
{
    return m_controller->preferredHeight();
}

// The panel is right-aligned in the box: for a box at x 0 and width 800, right() is 799, so the
// panel spans x 440 to 799. A box narrower than 360 gets a panel as wide as the box at its left
// edge.
void CodeFindPanelView::placeIn(const QRect &box)
{
    const int height = preferredHeight();
    const int width = qMin(box.width(), int(panelWidth));
    setGeometry(box.right() + 1 - width, box.top(), width, height);
    // A closed controller reports height 0, which hides the panel.
    setVisible(height > 0);
}

void CodeFindPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll area fills the widget, and the panel takes the widget's height, so at 36 pixels
    // only the find row shows.
    m_scroll->setGeometry(rect());
    m_panel->setFixedHeight(height());
}

QLineEdit *CodeFindPanelView::makeField(QWidget *parent, int rightClearance)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(u"codeFindField"_s);
    field->setFont(pixelFont(13));
    field->setFrame(false);
    // The style sheet pads the field 5 pixels on each side, so that much is taken off the
    // requested clearance.
    field->setTextMargins(0, 0, rightClearance - 5, 0);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return field;
}

QToolButton *CodeFindPanelView::makeToggle(QWidget *parent, const QString &text, const QString &tooltip)
{
    auto *toggle = new QToolButton(parent);
    toggle->setObjectName(u"codeFindToggle"_s);
    toggle->setText(text);
    toggle->setToolTip(tooltip);
    toggle->setCheckable(true);
    toggle->setFont(pixelFont(13));
    toggle->setCursor(Qt::PointingHandCursor);
    // No focus, so clicking a toggle leaves the keyboard focus in the field.
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setFixedWidth(toggleWidth);
    toggle->setAutoRaise(true);
    return toggle;
}

QToolButton *CodeFindPanelView::makeIconButton(QWidget *parent, const QString &icon, const QString &tooltip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(u"codeFindButton"_s);
    // applyStyle reads this name back to redraw the icon in the current colors.
    button->setProperty("iconName", icon);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setMaximumSize(iconButtonSize, iconButtonSize);
    button->setFixedSize(iconButtonSize, iconButtonSize);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

bool CodeFindPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_findField && event->type() == QEvent::Resize) {
        // The toggles lie over the right end of the find field.
        const int h = m_findField->height();
        // For a 196-pixel field, the regex toggle covers x 173 to 195 and the case toggle x 150 to
        // 172, both as tall as the field.
        m_regexToggle->setGeometry(m_findField->width() - toggleWidth, 0, toggleWidth, h);
        m_caseToggle->setGeometry(m_findField->width() - 2 * toggleWidth, 0, toggleWidth, h);
    }
    if (event->type() == QEvent::KeyPress && (watched == m_findField || watched == m_replaceField)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_findField && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Enter steps through the matches like the arrow buttons.
            if (key->modifiers() & Qt::ShiftModifier)
                m_controller->previousMatch();
            else
                m_controller->nextMatch();
            // The key is consumed so the line edit never sees it; other keys, and every key in the
            // replace field, pass on.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CodeFindPanelView::refresh()
{
    // Stepping and replacing are enabled only while the controller holds a result.
    const bool hasResult = m_controller->result().has_value();
    m_counter->setText(m_controller->counterText());
    m_caseToggle->setChecked(m_controller->isCaseSensitive());
    m_regexToggle->setChecked(m_controller->isRegex());
    m_previous->setEnabled(hasResult);
    m_next->setEnabled(hasResult);
    m_replace->setEnabled(hasResult);
    m_replaceAll->setEnabled(hasResult);
    m_replaceRow->setVisible(m_controller->isReplaceMode());
    // The guard avoids resetting the cursor when the field already matches.
    if (m_findField->text() != m_controller->findText())
        m_findField->setText(m_controller->findText());
}

void CodeFindPanelView::applyStyle()
{
    const ColorScheme &c = ColorScheme::forDark(isDarkProvider().get());
    const QString off = c.onSurface.name();
    const QString on = c.primary.name();
    // %4 colors a toggle that is off and %5 one that is on; the hover background keeps its alpha
    // through the HexArgb name.
    setStyleSheet(uR"(
#codeFindPanelBody { background: %1; }
#codeFindField { background: %2; color: %3; border: 1px solid #000000; border-radius: 0px;
                 padding-left: 5px; padding-right: 5px; }
#codeFindCounter { color: %3; }
#codeFindToggle { border: none; background: transparent; color: %4; }
#codeFindToggle:checked { color: %5; }
#codeFindButton { border: none; background: transparent; }
#codeFindButton:hover { background: %6; border-radius: 15px; }
)"_s.arg(c.background.name(), c.surfaceContainerHighest.name(), c.onSurface.name(), off, on,
         c.hover.name(QColor::HexArgb)));
    const QList<QToolButton *> buttons{m_previous, m_next, m_close, m_replace, m_replaceAll};
    for (QToolButton *b : buttons) {
        const QString icon = b->property("iconName").toString();
        QIcon glyph;
        // Each button gets an explicit Disabled pixmap faded to 38% opacity, so buttons switched
        // off by refresh look dimmed in the current theme.
        glyph.addPixmap(AppFonts::icon(icon, c.onSurface, iconSize).pixmap(iconSize), QIcon::Normal);
        QColor disabled = c.onSurface;
        disabled.setAlphaF(0.38f);
        glyph.addPixmap(AppFonts::icon(icon, disabled, iconSize).pixmap(iconSize), QIcon::Disabled);
        b->setIcon(glyph);
    }
}
