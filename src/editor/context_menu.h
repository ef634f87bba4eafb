#pragma once

#include <QPoint>

class QPlainTextEdit;

// The right-click menu of the body: "剪切", "复制", "粘贴", "全选" with their key hints, always enabled.
// It keeps no state between calls.
class ContextMenuControllerImpl {
public:
    static constexpr int menuWidth = 120;
    static constexpr int rowHeight = 32;
    static constexpr const char *tag = "menu";

    // Opens the menu with its top-left corner at pos (in editor coordinates), fitted into the window.
    static void show(QPlainTextEdit *editor, const QPoint &pos);
};
