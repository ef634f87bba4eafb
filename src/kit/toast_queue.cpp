/*
 * Shows short messages at the bottom of the host one at a time, in request order. Each toast fades
 * in, stays for its duration, fades out and is deleted, and then the next one starts. All timing
 * comes from the host's clock; a generation counter makes callbacks left over from an earlier
 * toast do nothing.
 */
#include "toast_queue.h"

#include "c_toast.h"
#include "overlay_host.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <algorithm>

ToastQueue::ToastQueue(OverlayHost *host) : QObject(host), m_host(host) {}

void ToastQueue::request(const QString &message, std::optional<int> durationMs, bool debounce)
{
    const ToastTimings &timings = m_host->toastTimings();
    // Without debounce a request is always queued; a dropped request still counts as the previous
    // one for the next check.
    if (debounce) {
        if (!m_debounce.admit(m_host->clock().nowMs(), timings.debounceMs))
            return;
    }
    // A missing duration takes the default; a negative one becomes 0.
    m_pending.enqueue({message, std::max(0, durationMs.value_or(timings.defaultDisplayMs))});
    // While a toast is on screen, new requests only wait in the queue.
    if (!m_current)
        showNext();
}

QString ToastQueue::currentMessage() const
{
    return m_current ? m_current->message() : QString();
}

void ToastQueue::showNext()
{
    if (m_pending.isEmpty()) {
        // With the queue empty and no toast left, the host works out its input transparency again.
        m_host->updateInputTransparency();
        return;
    }
    const Item item = m_pending.dequeue();
    const quint64 generation = ++m_generation;
    auto *toast = new CToast(item.message, m_host);
    toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    toast->setFocusPolicy(Qt::NoFocus);
    auto *effect = new QGraphicsOpacityEffect(toast);
    effect->setOpacity(0.0);
    toast->setGraphicsEffect(effect);
    m_current = toast;
    m_host->updateInputTransparency();
    place();
    toast->show();
    toast->raise();
    animateOpacity(1.0);
    const int fade = m_host->toastTimings().fadeMs;
    // The delay includes the fade-in, so the toast stays fully visible for its own duration.
    m_host->clock().callAfter(fade + item.durationMs, this, [this, generation] { fadeOut(generation); });
}

void ToastQueue::fadeOut(quint64 generation)
{
    if (generation != m_generation || !m_current)
        return;
    animateOpacity(0.0);
    m_host->clock().callAfter(m_host->toastTimings().fadeMs, this, [this, generation] { finish(generation); });
}

void ToastQueue::finish(quint64 generation)
{
    if (generation != m_generation)
        return;
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
        m_current = nullptr;
    }
    showNext();
}

// The fade is only drawn; the queue's timing comes from the host's clock alone.
void ToastQueue::animateOpacity(double to)
{
    if (!m_current)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_current->graphicsEffect());
    if (!effect)
        return;
    // A running fade is stopped first, so two animations never drive the same opacity.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(m_host->toastTimings().fadeMs);
    animation->setStartValue(effect->opacity());
    animation->setEndValue(to);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastQueue::place()
{
    if (!m_current)
        return;
    constexpr int bottomGap = 50;
    constexpr int sideMargin = 24;
    // The text width is the host's width less the margins, but never below 80 pixels.
    const QSize size = m_current->sizeForWidth(std::max(80, m_host->width() - 2 * sideMargin));
    m_current->setGeometry((m_host->width() - size.width()) / 2, m_host->height() - bottomGap - size.height(),
                           size.width(), size.height());
}

void ToastQueue::raiseCurrent()
{
    if (m_current)
        m_current->raise();
}
