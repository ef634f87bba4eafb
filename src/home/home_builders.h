#pragma once

#include "menu_items.h"

#include <QAbstractButton>

#include <functional>

struct ColorScheme;

// The colour roles of the theme in force (follows isDarkProvider).
const ColorScheme &currentScheme();

// "Oppo" at a pixel size; the text scale of the main screen is applied on top of it by the app.
QFont homeFont(double pixelSize, int weight = QFont::Normal);

// A round icon button: a 15-unit glyph with 8 units around it, a circular hover and press highlight,
// the label as tool tip.
class CIconButton : public CHoverButton {
    Q_OBJECT
public:
    CIconButton(const QString &label, const QString &iconName, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    QString iconName() const { return m_icon; }
    void setGlyphSize(int pixelSize);
    // The glyph colour follows the theme; a role function picks which colour of the scheme to use.
    void setColorRole(std::function<QColor(const ColorScheme &)> role);
    // The whole button size, for the bar buttons that are wider than the glyph plus its padding.
    void setBoxSize(QSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    int m_glyph = 15;
    QSize m_box;
    std::function<QColor(const ColorScheme &)> m_role;
};

// One row of a pick-one list: a filled check circle (selected) or an empty circle, 5 units, the label in
// size 13 elided when too long; inner spacing 8 left and right, 5 above and below.
class ArticleSwitchItem : public CHoverButton {
    Q_OBJECT
public:
    ArticleSwitchItem(const QString &label, bool selected, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};

CIconButton *cIconBtn(const QString &label, const QString &iconName, std::function<void()> action);
ArticleSwitchItem *articleSwitchItem(const QString &label, bool selected, std::function<void()> action);
