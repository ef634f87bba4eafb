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
    // The badge's size when it may be at most maxWidth wide (long messages wrap).
    QSize sizeForWidth(int maxWidth) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTheme();

    QString m_message;
    QLabel *m_label = nullptr;
};
