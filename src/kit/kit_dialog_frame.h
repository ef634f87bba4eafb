#pragma once

#include "focus_scope.h"

class QScrollArea;
class QVBoxLayout;

// The kit's dialog card: the title, a body that scrolls when taller than the window, and an optional
// footer (the actions) that stays in view. Rounded corners of radius 8; Tab stays inside it.
class KitDialogFrame : public FocusScope {
    Q_OBJECT
public:
    static constexpr int radius = 8;

    KitDialogFrame(const QString &title, const QList<QWidget *> &children, QWidget *footer = nullptr,
                   QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }
    QScrollArea *scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    QWidget *m_title = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_footer = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_layout = nullptr;
};
