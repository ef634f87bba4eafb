#include "text_scale.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace {

// Tool tips are one shared top-level label: its font is chosen per tip, as each is about to show.
class ToolTipFontFilter : public QObject {
public:
    ToolTipFontFilter(TextScale *scale, QFont base) : QObject(scale), m_scale(scale), m_base(std::move(base))
    {
        qApp->installEventFilter(this);
    }
    ~ToolTipFontFilter() override { QToolTip::setFont(m_base); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            bool inside = false;
            for (const QObject *o = watched; o && !inside; o = o->parent())
                inside = o == m_scale->root();
            QToolTip::setFont(inside ? m_scale->scaled(m_base) : m_base);
        }
        return false;
    }

private:
    TextScale *m_scale;
    QFont m_base;
};

} // namespace

TextScale::TextScale(QWidget *root, QObject *parent) : QObject(parent), m_root(root)
{
    track(root);
    new ToolTipFontFilter(this, QToolTip::font());
}

TextScale::~TextScale() = default;

void TextScale::setFactor(double factor)
{
    if (!std::isfinite(factor) || factor <= 0 || factor == m_factor)
        return;
    m_factor = factor;
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        it->applied = scaledSize(it->base);
        apply(const_cast<QWidget *>(static_cast<const QWidget *>(it.key())), *it);
    }
}

QFont TextScale::scaled(const QFont &base) const
{
    return withSize(base, scaledSize(sizeOf(base)));
}

TextScale::FontSize TextScale::sizeOf(const QFont &font)
{
    if (font.pixelSize() > 0)
        return {true, double(font.pixelSize())};
    return {false, font.pointSizeF()};
}

QFont TextScale::withSize(QFont font, FontSize size)
{
    if (size.pixel)
        font.setPixelSize(std::max(1, int(std::lround(size.value))));
    else
        font.setPointSizeF(std::max(1.0, size.value));
    return font;
}

TextScale::FontSize TextScale::scaledSize(FontSize base) const
{
    // Pixel sizes are whole numbers; keep the applied value as it will read back.
    const double value = base.value * m_factor;
    return {base.pixel, base.pixel ? double(std::max(1L, std::lround(value))) : value};
}

void TextScale::track(QWidget *widget)
{
    if (!widget || m_tracked.contains(widget))
        return;
    m_tracked.insert(widget);
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this](QObject *gone) {
        m_tracked.remove(gone);
        m_records.remove(gone);
    });
    refresh(widget);
    for (QObject *child : widget->children()) {
        if (child->isWidgetType())
            track(static_cast<QWidget *>(child));
    }
}

// Decides whether the widget's current font size is its own base, inherited, or one we applied.
void TextScale::refresh(QWidget *widget)
{
    if (m_applying)
        return;
    const FontSize current = sizeOf(widget->font());
    const auto found = m_records.constFind(widget);
    if (found != m_records.constEnd() && found->applied == current)
        return;

    bool own = widget == m_root;
    FontSize base = current;
    if (!own && widget->isWindow()) {
        // A menu or other child window does not follow its parent's font: scale its own or the app's.
        own = true;
        if (!widget->testAttribute(Qt::WA_SetFont))
            base = sizeOf(QApplication::font(widget));
    } else if (!own && widget->testAttribute(Qt::WA_SetFont)) {
        const QWidget *parent = widget->parentWidget();
        own = !parent || sizeOf(parent->font()) != current;
    }
    if (!own) {
        m_records.remove(widget);
        return;
    }
    const Record record{base, scaledSize(base)};
    m_records.insert(widget, record);
    apply(widget, record);
}

void TextScale::apply(QWidget *widget, const Record &record)
{
    if (sizeOf(widget->font()) == record.applied)
        return;
    m_applying = true;
    widget->setFont(withSize(widget->font(), record.applied));
    m_applying = false;
}

bool TextScale::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            track(static_cast<QWidget *>(child));
        break;
    }
    case QEvent::Polish:
    case QEvent::FontChange:
        refresh(static_cast<QWidget *>(watched));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
