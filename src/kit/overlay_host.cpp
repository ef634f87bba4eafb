#include "overlay_host.h"

#include "c_toast.h"
#include "kit_log.h"
#include "overlay_layers.h"
#include "theme_style.h"
#include "toast_queue.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>

#include <algorithm>
#include <utility>

namespace {

QPointer<OverlayHost> g_instance;

// Waits for a layer's completion; also right after the layer was closed before anyone waited.
QCoro::Task<> waitFor(std::shared_ptr<OverlayCompletion> completion)
{
    // A named awaiter: GCC 12 may destroy a temporary in a co_await expression twice.
    OverlayCompletion::Awaiter awaiter{completion.get()};
    co_await awaiter;
}

} // namespace

OverlayHost *OverlayHost::instance()
{
    return g_instance;
}

OverlayHost *OverlayHost::install(QWidget *window)
{
    Q_ASSERT(window);
    auto *host = new OverlayHost(window);
    g_instance = host;
    return host;
}

OverlayHost::OverlayHost(QWidget *window)
    : QWidget(window), m_window(window), m_clock(std::make_shared<SystemOverlayClock>())
{
    setObjectName(QStringLiteral("OverlayHost"));
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    m_toasts = new ToastQueue(this);
    window->installEventFilter(this);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &OverlayHost::onFocusChanged);
    updateInputTransparency();
}

OverlayHost::~OverlayHost()
{
    if (g_instance == this)
        g_instance = nullptr;
    disconnect(qApp, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    // Whoever waits for a layer must not wait forever once the window is gone, but must not run while it
    // is being torn down either: the waiting flows resume from the event loop, after the destruction.
    const QList<OverlayLayer *> layers = std::exchange(m_layers, {});
    for (OverlayLayer *layer : layers) {
        QMetaObject::invokeMethod(
            qApp, [completion = layer->completion()] { completion->finish(); }, Qt::QueuedConnection);
    }
}

void OverlayHost::ensureStyled()
{
    // On the first overlay, not at start: the first frame has no overlay to style.
    if (!m_styled) {
        m_styled = true;
        ThemeStyle::adopt(this);
    }
}

QCoro::Task<> OverlayHost::showDialog(const QString &tag, QWidget *dialog)
{
    ensureStyled();
    auto *layer = new DialogLayer(tag, dialog, this);
    addLayer(layer);
    return waitFor(layer->completion());
}

QCoro::Task<> OverlayHost::showAttached(const QString &tag, QWidget *anchor, QWidget *content, Qt::Edge side,
                                        bool maskClosesIt)
{
    AttachOptions options;
    options.side = side;
    options.maskClosesIt = maskClosesIt;
    return showAttached(tag, anchor, content, options);
}

QCoro::Task<> OverlayHost::showAttached(const QString &tag, QWidget *anchor, QWidget *content,
                                        const AttachOptions &options)
{
    ensureStyled();
    auto *layer = new AttachedLayer(tag, anchor, content, options, this);
    addLayer(layer);
    return waitFor(layer->completion());
}

void OverlayHost::addLayer(OverlayLayer *layer)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == m_window->window())
        layer->focusBefore = focus;
    connect(layer, &OverlayLayer::closeRequested, this, [this, layer] { removeLayer(layer); });
    m_layers.append(layer);
    restack();
    updateInputTransparency();
    layer->show();
    if (layer->holdsFocus() && layer == focusLayer()) {
        // The dialog's own choice of focus first (setFocus before it was shown), else its first control.
        QWidget *content = layer->content();
        QWidget *wanted = content ? content->focusWidget() : nullptr;
        if (wanted && layer->isAncestorOf(wanted))
            wanted->setFocus(Qt::OtherFocusReason);
        else
            layer->focusFirst();
        layer->lastFocus = QApplication::focusWidget();
    }
}

void OverlayHost::removeLayer(OverlayLayer *layer)
{
    if (!m_layers.removeOne(layer))
        return;
    // Overlays opened from inside this one give the focus back to where this one would.
    for (OverlayLayer *open : std::as_const(m_layers)) {
        if (open->focusBefore && (open->focusBefore == layer || layer->isAncestorOf(open->focusBefore)))
            open->focusBefore = layer->focusBefore;
    }
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == layer || layer->isAncestorOf(focus));
    // Before hiding: a hidden focus widget would hand the focus on along the tab chain, and a line edit
    // reached that way selects all its text, ready to be typed over.
    if (hadFocus || layer->holdsFocus() || (layer->takesInput() && !focus))
        giveFocusBack(layer);
    layer->hide();
    layer->deleteLater();
    updateInputTransparency();
    // Last: resuming the waiting caller may show the next dialog at once.
    layer->completion()->finish();
}

bool OverlayHost::canTakeFocusBack(const QWidget *widget) const
{
    return widget && m_window && widget->window() == m_window->window() && widget->isVisible()
           && widget->isEnabled();
}

void OverlayHost::giveFocusBack(OverlayLayer *closing)
{
    QWidget *focus = QApplication::focusWidget();
    auto insideOpenLayer = [this](const QWidget *widget, qsizetype from) {
        for (qsizetype i = std::max<qsizetype>(from, 0); i < m_layers.size(); ++i) {
            if (widget == m_layers.at(i) || m_layers.at(i)->isAncestorOf(widget))
                return true;
        }
        return false;
    };
    if (focus && insideOpenLayer(focus, 0))
        return; // the focus rests in an overlay that stays open
    OverlayLayer *holder = focusLayer();
    const qsizetype holderIndex = holder ? m_layers.indexOf(holder) : -1;
    auto allowed = [&](QWidget *widget) {
        if (!canTakeFocusBack(widget) || widget == closing || closing->isAncestorOf(widget))
            return false;
        // Under an open dialog the focus stays inside it (or a menu above it).
        if (holder)
            return insideOpenLayer(widget, holderIndex);
        return !isAncestorOf(widget) || insideOpenLayer(widget, 0);
    };
    for (QWidget *candidate : {closing->focusBefore.data(), m_focusFallback.data()}) {
        if (allowed(candidate)) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (holder) {
        if (holder->lastFocus && holder->isAncestorOf(holder->lastFocus))
            holder->lastFocus->setFocus(Qt::OtherFocusReason);
        else
            holder->focusFirst();
    } else if (focus && closing->isAncestorOf(focus)) {
        focus->clearFocus();
    }
}

void OverlayHost::dismiss(const QString &tag)
{
    for (qsizetype i = m_layers.size() - 1; i >= 0; --i) {
        OverlayLayer *layer = m_layers.at(i);
        if (layer->kind() != OverlayLayer::Kind::Loading && layer->tag() == tag) {
            removeLayer(layer);
            return;
        }
    }
}

void OverlayHost::dismissContaining(const QWidget *widget)
{
    for (qsizetype i = m_layers.size() - 1; i >= 0; --i) {
        OverlayLayer *layer = m_layers.at(i);
        if (layer->kind() != OverlayLayer::Kind::Loading && layer->isAncestorOf(widget)) {
            removeLayer(layer);
            return;
        }
    }
}

void OverlayHost::dismissAllDialogs()
{
    const QList<OverlayLayer *> layers = m_layers;
    for (qsizetype i = layers.size() - 1; i >= 0; --i) {
        if (layers.at(i)->kind() == OverlayLayer::Kind::Dialog)
            removeLayer(layers.at(i));
    }
}

bool OverlayHost::isShown(const QString &tag) const
{
    return shownTags().contains(tag);
}

QStringList OverlayHost::shownTags() const
{
    QStringList tags;
    for (OverlayLayer *layer : m_layers) {
        if (layer->kind() != OverlayLayer::Kind::Loading)
            tags.append(layer->tag());
    }
    return tags;
}

void OverlayHost::showToast(const QString &msg, std::optional<int> durationMs, bool debounce)
{
    ensureStyled();
    m_toasts->request(msg, durationMs, debounce);
}

QString OverlayHost::currentToast() const
{
    return m_toasts->currentMessage();
}

int OverlayHost::pendingToastCount() const
{
    return m_toasts->pendingCount();
}

void OverlayHost::showLoading()
{
    if (m_loading)
        return;
    ensureStyled();
    m_loading = new LoadingLayer(this);
    addLayer(m_loading);
}

void OverlayHost::dismissLoading()
{
    if (!m_loading)
        return;
    OverlayLayer *layer = m_loading;
    m_loading = nullptr;
    removeLayer(layer);
}

bool OverlayHost::isLoading() const
{
    return m_loading != nullptr;
}

void OverlayHost::setClock(std::shared_ptr<OverlayClock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

OverlayClock &OverlayHost::clock() const
{
    return *m_clock;
}

void OverlayHost::setToastTimings(const ToastTimings &timings)
{
    m_timings = timings;
}

const ToastTimings &OverlayHost::toastTimings() const
{
    return m_timings;
}

OverlayLayer *OverlayHost::focusLayer() const
{
    for (qsizetype i = m_layers.size() - 1; i >= 0; --i) {
        if (m_layers.at(i)->holdsFocus())
            return m_layers.at(i);
    }
    return nullptr;
}

// Layers in show order, the loading indicator above them, toasts above everything.
void OverlayHost::restack()
{
    if (m_loading && m_layers.removeOne(m_loading))
        m_layers.append(m_loading);
    for (OverlayLayer *layer : std::as_const(m_layers))
        layer->raise();
    m_toasts->raiseCurrent();
}

void OverlayHost::updateInputTransparency()
{
    bool takesInput = false;
    for (OverlayLayer *layer : std::as_const(m_layers))
        takesInput = takesInput || layer->takesInput();
    // Where nothing takes input (only toasts and hints), clicks go through the whole host.
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesInput);
    const bool visible = !m_layers.isEmpty() || m_toasts->isActive();
    if (visible && isHidden()) {
        setGeometry(m_window->rect());
        show();
        raise();
    } else if (!visible && !isHidden()) {
        hide();
    }
}

void OverlayHost::placeAll()
{
    setGeometry(m_window->rect());
    for (OverlayLayer *layer : std::as_const(m_layers))
        layer->place();
    m_toasts->place();
}

void OverlayHost::onFocusChanged(QWidget *, QWidget *now)
{
    if (!now || now->window() != m_window->window())
        return;
    OverlayLayer *top = focusLayer();
    if (!top)
        return;
    // The focus may rest in the topmost focus-holding layer or in a menu shown above it.
    const qsizetype topIndex = m_layers.indexOf(top);
    for (qsizetype i = topIndex; i < m_layers.size(); ++i) {
        OverlayLayer *layer = m_layers.at(i);
        if (layer == now || layer->isAncestorOf(now)) {
            layer->lastFocus = now;
            return;
        }
    }
    if (top->lastFocus && top->isAncestorOf(top->lastFocus))
        top->lastFocus->setFocus(Qt::OtherFocusReason);
    else
        top->focusFirst();
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            placeAll();
            break;
        case QEvent::ChildAdded:
            // Widgets added to the window later must not cover the host.
            if (!isHidden())
                raise();
            break;
        default:
            break;
        }
        return false;
    }
    if (event->type() == QEvent::Shortcut && focusLayer()) {
        // The window behind a dialog gets no input, shortcuts included.
        QWidget *owner = qobject_cast<QWidget *>(watched);
        for (QObject *o = watched->parent(); !owner && o; o = o->parent())
            owner = qobject_cast<QWidget *>(o);
        if (owner && owner->window() == m_window->window()) {
            const qsizetype topIndex = m_layers.indexOf(focusLayer());
            for (qsizetype i = topIndex; i < m_layers.size(); ++i) {
                if (m_layers.at(i)->isAncestorOf(owner))
                    return false;
            }
            return true;
        }
    }
    return false;
}

void OverlayHost::keyPressEvent(QKeyEvent *event)
{
    // Keys that the overlay's widgets leave unused stop here instead of reaching the window.
    event->accept();
}

void OverlayHost::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}

void showToast(const QString &msg, std::optional<int> durationMs, bool debounce)
{
    if (OverlayHost *host = OverlayHost::instance())
        host->showToast(msg, durationMs, debounce);
    else
        qCDebug(lcKit).noquote() << "toast without an overlay host:" << msg;
}
