#pragma once

#include "window_drag.h"

#include <QWidget>

#include <functional>

class QVariantAnimation;

// One result card: a raised rounded card showing a paragraph; a click hands its text on.
class ParaCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int radius = 12;
    static constexpr int padding = 9;
    static constexpr int textPixelSize = 13;

    ParaCard(const QString &text, std::function<void()> action, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect cardRect() const;
    QRect textRect(const QRect &card) const;

    QString m_text;
    std::function<void()> m_action;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The veil over the result list while a page is on its way: black at 30 % with a spinning ring.
class LoadingVeil : public QWidget {
    Q_OBJECT
public:
    explicit LoadingVeil(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_spin;
    qreal m_angle = 0;
};

// The page bar: the whole bar drags the window.
class PageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 31;
    explicit PageBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    WindowDrag m_drag;
};
