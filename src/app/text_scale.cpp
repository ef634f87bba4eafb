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
            const auto *widget = static_cast<const QWidget *>(watched);
            QWidget *root = m_scale->root();
            // An unanswered tip travels up to the parents; the root's ancestors keep the choice made below.
            if (root && (widget == root || root->isAncestorOf(widget)))
                QToolTip::setFont(m_scale->scaled(m_base));
            else if (!root || !widget->isAncestorOf(root))
                QToolTip::setFont(m_base);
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

// Whether Qt resolves this widget's font from its parent's. Child windows (menus) never do, and under a
// style sheet neither do widgets, unless the application asks for propagation.
bool TextScale::followsParentFont(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent || widget->isWindow())
        return false;
    if (QCoreApplication::testAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles))
        return true;
    return !widget->testAttribute(Qt::WA_StyleSheet) && !parent->testAttribute(Qt::WA_StyleSheet);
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

    bool own = true;
    if (widget != m_root && followsParentFont(widget)) {
        // Same size as the parent: inherited, so it follows the parent's scaled size by itself.
        own = widget->testAttribute(Qt::WA_SetFont) && sizeOf(widget->parentWidget()->font()) != current;
    }
    const FontSize base = current;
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
