#pragma once

#include <QWidget>

class QMenu;

// A widget whose Tab / Shift+Tab cycle only among its own focusable descendants.
class FocusScope : public QWidget {
    Q_OBJECT
public:
    explicit FocusScope(QWidget *parent = nullptr);

    // Focusable descendants in tab order.
    QList<QWidget *> focusables() const;
    // Gives the focus to the first focusable descendant (or to the scope itself when it has none).
    void focusFirst();

protected:
    bool focusNextPrevChild(bool next) override;
};

// Escape closes menu like a click outside does, so the focus goes back to the widget that had it. Left to
// itself, a menu bar's menu closed by Escape hands the focus to the bar for keyboard navigation, and the
// writer's next key is lost there.
void closeOnEscapeGivingFocusBack(QMenu *menu);
