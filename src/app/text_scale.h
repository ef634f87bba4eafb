#pragma once

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

// The writer's text scale for one widget subtree: every widget whose font size is its own (not inherited)
// is drawn at its base size times the factor. Base sizes are recorded once, when a widget is first seen
// or when its own code sets a new size; widgets added later are followed. Tool tips of the subtree are
// scaled too; those of other widgets keep the system size.
class TextScale : public QObject {
    Q_OBJECT
public:
    explicit TextScale(QWidget *root, QObject *parent = nullptr);
    ~TextScale() override;

    double factor() const { return m_factor; }
    void setFactor(double factor);

    QWidget *root() const { return m_root; }
    // The size a font of this base size gets at the current factor.
    QFont scaled(const QFont &base) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct FontSize {
        bool pixel = false;
        double value = 0;
        bool operator==(const FontSize &) const = default;
    };
    struct Record {
        FontSize base;
        FontSize applied;
    };

    static FontSize sizeOf(const QFont &font);
    static QFont withSize(QFont font, FontSize size);
    static bool followsParentFont(const QWidget *widget);
    FontSize scaledSize(FontSize base) const;

    void track(QWidget *widget);
    void refresh(QWidget *widget);
    void apply(QWidget *widget, const Record &record);

    QPointer<QWidget> m_root;
    double m_factor = 1.0;
    bool m_applying = false;
    QSet<const QObject *> m_tracked;                // every widget of the subtree, filtered
    QHash<const QObject *, Record> m_records;       // those whose size is their own
};
