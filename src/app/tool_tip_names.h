#pragma once

#include <QObject>

// Gives every icon-only button (no text of its own) its tool tip as accessible name, and keeps the two
// together when the tool tip changes later, so a screen reader can speak the bars' icon buttons.
// Installed once on the application; buttons that name themselves differently are left alone.
class ToolTipNames : public QObject {
    Q_OBJECT
public:
    explicit ToolTipNames(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};
