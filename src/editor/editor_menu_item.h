#pragma once

#include "menu_items.h"

#include <QPushButton>

#include <functional>

// A popup card of menu rows for the editor's menus (format cleaning, right click); it keeps the keyboard
// focus itself so Escape closes it.
class EditorMenuCard : public CMenuCard {
    Q_OBJECT
public:
    // tag: the overlay tag the card is shown under; Escape dismisses it.
    explicit EditorMenuCard(int width, const QString &tag = QStringLiteral("menu"), QWidget *parent = nullptr);

    // A dense menu entry.
    CMenuItemButton *addItem(const QString &label, std::function<void()> action);
    // A row of the right-click menu: label left (size 13), hint right (size 12, grey), 120 x 32.
    QPushButton *addHintItem(const QString &label, const QString &hint, std::function<void()> action);
    // A divider 3 high.
    void addDivider();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyStyle();
    QString m_tag;
};
