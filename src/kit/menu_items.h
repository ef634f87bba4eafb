#pragma once

#include <QAbstractButton>
#include <QFrame>

#include <functional>

struct ColorScheme;

// A button that knows whether the pointer is over it and re-measures itself when its font changes.
class CHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    bool isHovered() const { return m_hovered; }
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_hovered = false;
};

// One entry of a menu: the label in size 13; inner spacing 10 left, 14 above and below, 25 right
// (10 when dense); at least 30 x 30.
class CMenuItemButton : public CHoverButton {
    Q_OBJECT
public:
    CMenuItemButton(const QString &label, bool isDense, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMargins padding() const;
    bool m_dense = false;
};

// A card for attached menus: the theme's surface colour, corners of radius 4 that clip the contents.
class CMenuCard : public QFrame {
    Q_OBJECT
public:
    explicit CMenuCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// Runs action on each click of button; an empty action connects nothing.
void onClicked(QAbstractButton *button, std::function<void()> action);

CMenuItemButton *cMenuItemBtn(const QString &label, std::function<void()> action, bool isDense = false);
// A menu divider 3 units high.
QWidget *cMenuDivider();

// The fill under a pressed entry or button.
QColor pressedTint(const ColorScheme &scheme);
// Repaints w whenever the theme changes.
void followTheme(QWidget *w);
