#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// The toast view: a rounded badge holding the message, coloured by the current theme.
class CToast : public QWidget {
    Q_OBJECT
public:
    explicit CToast(const QString &message, QWidget *parent = nullptr);

    QString message() const { return m_message; }
    QColor fillColor() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    QString m_message;
    QLabel *m_label = nullptr;
};
