#pragma once

#include <QWidget>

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
