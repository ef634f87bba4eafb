/*
 * Builds the keyboard table shared by the editor controls. The constructor fills two hashes
 * through add: one from each action to its combinations in listed order, and one from an encoded
 * combination to its action. A key event is first turned into a KeyCombination by fromEvent and
 * then looked up by its encoding; anything not in the table yields nullopt, and shared() hands out
 * one static instance.
 */
#include "code_shortcuts.h"

#include <QKeyEvent>

namespace {

// The key code goes above three flag bits, Ctrl 1, Shift 2 and Alt 4, so Ctrl+Shift+Z encodes as
// (Key_Z << 3) | 3 and two combinations that differ only in modifiers never share a key.
quint64 combinationKey(const KeyCombination &c)
{
    return (quint64(quint32(c.key)) << 3) | (c.ctrl ? 1u : 0u) | (c.shift ? 2u : 0u) | (c.alt ? 4u : 0u);
}

// Each helper sets exactly the named modifiers and clears the rest, since lookups compare the
// whole modifier state.
KeyCombination plain(int key)
{
    return {key, false, false, false};
}
KeyCombination ctrl(int key)
{
    return {key, true, false, false};
}
KeyCombination shift(int key)
{
    return {key, false, true, false};
}
KeyCombination alt(int key)
{
    return {key, false, false, true};
}
KeyCombination ctrlShift(int key)
{
    return {key, true, true, false};
}
KeyCombination ctrlAlt(int key)
{
    return {key, true, false, true};
}
KeyCombination shiftAlt(int key)
{
    return {key, false, true, true};
}

} // namespace

std::optional<KeyCombination> KeyCombination::fromEvent(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Any combination holding Meta has no entry, whatever else is pressed.
    if (mods & Qt::MetaModifier)
        return std::nullopt;
    int key = event->key();
    // The keypad's Enter is Enter too.
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    // Shift+Tab arrives as Backtab.
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    // Only Ctrl, Shift and Alt are read, so the keypad flag has no effect on the lookup.
    return KeyCombination{key, bool(mods & Qt::ControlModifier), bool(mods & Qt::ShiftModifier),
                          bool(mods & Qt::AltModifier)};
}

CustomCodeShortcutsActivatorsBuilder::CustomCodeShortcutsActivatorsBuilder()
{
    using A = EditorAction;
    add(A::SelectAll, {ctrl(Qt::Key_A)});
    add(A::Cut, {ctrl(Qt::Key_X)});
    add(A::Copy, {ctrl(Qt::Key_C)});
    add(A::Paste, {ctrl(Qt::Key_V)});
    // Delete and Backspace work with every mix of Shift, Ctrl and Alt except those that hold both
    // Ctrl and Alt.
    add(A::DeleteForward, {plain(Qt::Key_Delete), shift(Qt::Key_Delete), ctrl(Qt::Key_Delete),
                           ctrlShift(Qt::Key_Delete), alt(Qt::Key_Delete), shiftAlt(Qt::Key_Delete)});
    add(A::DeleteBackward, {plain(Qt::Key_Backspace), shift(Qt::Key_Backspace), ctrl(Qt::Key_Backspace),
                            ctrlShift(Qt::Key_Backspace), alt(Qt::Key_Backspace), shiftAlt(Qt::Key_Backspace)});
    add(A::Undo, {ctrl(Qt::Key_Z)});
    add(A::Redo, {ctrlShift(Qt::Key_Z)});
    add(A::SelectLines, {ctrl(Qt::Key_L)});
    add(A::DeleteLines, {ctrl(Qt::Key_D)});
    add(A::MoveLinesUp, {alt(Qt::Key_Up)});
    add(A::MoveLinesDown, {alt(Qt::Key_Down)});
    add(A::CaretUp, {plain(Qt::Key_Up)});
    add(A::CaretDown, {plain(Qt::Key_Down)});
    add(A::CaretRight, {plain(Qt::Key_Right)});
    add(A::CaretLeft, {plain(Qt::Key_Left)});
    add(A::CaretLineStart, {ctrl(Qt::Key_Left), plain(Qt::Key_Home)});
    add(A::CaretLineEnd, {ctrl(Qt::Key_Right), plain(Qt::Key_End)});
    add(A::CaretBodyStart, {ctrl(Qt::Key_Up), ctrl(Qt::Key_Home)});
    add(A::CaretBodyEnd, {ctrl(Qt::Key_Down), ctrl(Qt::Key_End)});
    add(A::WordBoundaryForward, {alt(Qt::Key_Left)});
    add(A::WordBoundaryBackward, {alt(Qt::Key_Right)});
    add(A::ExtendUp, {shift(Qt::Key_Up)});
    add(A::ExtendDown, {shift(Qt::Key_Down)});
    add(A::ExtendRight, {shift(Qt::Key_Right)});
    add(A::ExtendLeft, {shift(Qt::Key_Left)});
    add(A::ExtendBodyStart, {ctrlShift(Qt::Key_Home)});
    add(A::ExtendBodyEnd, {ctrlShift(Qt::Key_End)});
    add(A::ExtendLineStart, {shift(Qt::Key_Home)});
    add(A::ExtendLineEnd, {shift(Qt::Key_End)});
    // Return with Alt held, alone or with other modifiers, maps to nothing, so it does nothing in
    // the editor.
    add(A::NewLine, {plain(Qt::Key_Return), shift(Qt::Key_Return), ctrl(Qt::Key_Return), ctrlShift(Qt::Key_Return)});
    add(A::TransposeCharacters, {ctrl(Qt::Key_T)});
    add(A::LineComment, {ctrl(Qt::Key_Slash)});
    // With Shift held most layouts report the slash key as "?".
    add(A::BlockComment, {ctrlShift(Qt::Key_Slash), ctrlShift(Qt::Key_Question)});
    add(A::Find, {ctrl(Qt::Key_F)});
    add(A::ToggleMatchCase, {ctrlAlt(Qt::Key_C)});
    add(A::ToggleRegex, {ctrlAlt(Qt::Key_R)});
    add(A::Replace, {ctrlAlt(Qt::Key_F)});
    add(A::Escape, {plain(Qt::Key_Escape)});
}

const CustomCodeShortcutsActivatorsBuilder &CustomCodeShortcutsActivatorsBuilder::shared()
{
    // The function-local static is built once, on the first call, and C++ makes that first
    // initialization thread-safe.
    static const CustomCodeShortcutsActivatorsBuilder table;
    return table;
}

void CustomCodeShortcutsActivatorsBuilder::add(EditorAction action, std::initializer_list<KeyCombination> combinations)
{
    for (const KeyCombination &c : combinations) {
        // Combinations are appended in the order given, which is the order build returns.
        m_byAction[action].append(c);
        // insert replaces any earlier entry, so a combination listed under two actions maps to the
        // one added last.
        m_byCombination.insert(combinationKey(c), action);
    }
}

QList<KeyCombination> CustomCodeShortcutsActivatorsBuilder::build(EditorAction action) const
{
    // value yields an empty list for an action that was never added.
    return m_byAction.value(action);
}

std::optional<EditorAction> CustomCodeShortcutsActivatorsBuilder::actionFor(const KeyCombination &combination) const
{
    const auto it = m_byCombination.constFind(combinationKey(combination));
    if (it == m_byCombination.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<EditorAction> CustomCodeShortcutsActivatorsBuilder::actionFor(const QKeyEvent *event) const
{
    const std::optional<KeyCombination> combination = KeyCombination::fromEvent(event);
    if (!combination)
        return std::nullopt;
    return actionFor(*combination);
}
