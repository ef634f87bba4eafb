#pragma once

#include <QHash>
#include <QList>

#include <optional>

class QKeyEvent;

// Every editor action that has keys.
enum class EditorAction {
    SelectAll,
    Cut,
    Copy,
    Paste,
    DeleteForward,
    DeleteBackward,
    Undo,
    Redo,
    SelectLines,
    DeleteLines,
    MoveLinesUp,
    MoveLinesDown,
    CaretUp,
    CaretDown,
    CaretRight,
    CaretLeft,
    CaretLineStart,
    CaretLineEnd,
    CaretBodyStart,
    CaretBodyEnd,
    WordBoundaryForward,
    WordBoundaryBackward,
    ExtendUp,
    ExtendDown,
    ExtendRight,
    ExtendLeft,
    ExtendBodyStart,
    ExtendBodyEnd,
    ExtendLineStart,
    ExtendLineEnd,
    NewLine,
    TransposeCharacters,
    LineComment,
    BlockComment,
    Find,
    ToggleMatchCase,
    ToggleRegex,
    Replace,
    Escape,
};

// A trigger key with the exact state of Ctrl, Shift and Alt it needs. Meta is never part of one, so it must
// not be held; the keypad flag (Num Lock) does not matter.
struct KeyCombination {
    int key = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;

    bool operator==(const KeyCombination &o) const = default;
    // The combination a key event presses, or nullopt when Meta is held.
    static std::optional<KeyCombination> fromEvent(const QKeyEvent *event);
};

// The keyboard table of every editor control: which key combinations trigger which action. Keys that are not
// listed do nothing in the editor.
class CustomCodeShortcutsActivatorsBuilder {
public:
    CustomCodeShortcutsActivatorsBuilder();

    // The one table, shared by every editor control.
    static const CustomCodeShortcutsActivatorsBuilder &shared();

    // The combinations of one action (empty for an action without keys).
    QList<KeyCombination> build(EditorAction action) const;
    std::optional<EditorAction> actionFor(const KeyCombination &combination) const;
    std::optional<EditorAction> actionFor(const QKeyEvent *event) const;

private:
    void add(EditorAction action, std::initializer_list<KeyCombination> combinations);

    QHash<EditorAction, QList<KeyCombination>> m_byAction;
    QHash<quint64, EditorAction> m_byCombination;
};
