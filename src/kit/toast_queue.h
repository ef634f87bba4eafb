/*
 * Declares the queue that puts an overlay host's toasts on screen one after another: request adds
 * a message with an optional duration and a debounce flag, waiting items sit in a queue, and at
 * most one CToast is current, held next to its opacity animation.
 */
#pragma once

#include "toast_debounce.h"

#include <QObject>
#include <QPointer>
#include <QQueue>

#include <optional>

class CToast;
class OverlayHost;
class QPropertyAnimation;

// The host's toasts: one at a time at the bottom centre, in request order, timed by the host's clock.
class ToastQueue : public QObject {
    Q_OBJECT
public:
    explicit ToastQueue(OverlayHost *host);

    void request(const QString &message, std::optional<int> durationMs, bool debounce);
    bool isActive() const { return m_current != nullptr; }
    QString currentMessage() const;
    int pendingCount() const { return int(m_pending.size()); }
    void place();
    void raiseCurrent();

private:
    struct Item {
        QString message;
        int durationMs;
    };
    void showNext();
    void fadeOut(quint64 generation);
    void finish(quint64 generation);
    void animateOpacity(double to);

    OverlayHost *m_host;
    QQueue<Item> m_pending;
    // A QPointer turns null once the toast is destroyed, so isActive becomes false without this
    // queue being told.
    QPointer<CToast> m_current;
    QPointer<QPropertyAnimation> m_animation;
    ToastDebounce m_debounce;
    quint64 m_generation = 0;
};
