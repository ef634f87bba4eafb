#pragma once

#include "overlay_clock.h"
#include "toast_debounce.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class OverlayLayer;
class ToastQueue;
class LoadingLayer;

// Where and how a menu or hint is attached to its anchor widget.
struct AttachOptions {
    Qt::Edge side = Qt::BottomEdge;      // which side of the anchor the content appears on
    Qt::Alignment align = Qt::AlignCenter; // along that side: AlignLeft/AlignTop, AlignCenter, AlignRight/AlignBottom
    int gap = 0;                          // space between anchor and content
    // true: a click outside closes it (and is taken by the mask);
    // false: a hint, clicks go through and never close it.
    bool maskClosesIt = true;
    bool dimMask = false;                 // dim the window behind (only with maskClosesIt)
};

// Toast timing, in milliseconds.
struct ToastTimings {
    int fadeMs = 200;
    int defaultDisplayMs = 2000;
    int debounceMs = int(ToastDebounce::intervalMs);
};

// The one layer over the whole main window that shows dialogs (by tag, over a mask that takes every click),
// attached menus and hints, the toast queue and the loading indicator. It lets input through wherever it
// shows nothing that takes input.
class OverlayHost : public QWidget {
    Q_OBJECT
public:
    ~OverlayHost() override;

    static OverlayHost *instance();               // the installed host (nullptr before install)
    static OverlayHost *install(QWidget *window); // creates the host over window (tests install over any widget)

    // Shown centred over the mask; completes when the tag is dismissed. The host takes ownership of dialog.
    QCoro::Task<> showDialog(const QString &tag, QWidget *dialog);

    // A menu/hint attached to anchor (below its centre by default, kept inside the window), with its own
    // click-to-close transparent mask; completes when dismissed (by code or by a click outside).
    QCoro::Task<> showAttached(const QString &tag, QWidget *anchor, QWidget *content,
                               Qt::Edge side = Qt::BottomEdge, bool maskClosesIt = true);
    QCoro::Task<> showAttached(const QString &tag, QWidget *anchor, QWidget *content, const AttachOptions &options);

    // Closes the topmost dialog or attached menu shown under tag (nothing when none is).
    void dismiss(const QString &tag);
    // Closes the dialog or attached menu that holds widget (used by buttons inside it).
    void dismissContaining(const QWidget *widget);
    void dismissAllDialogs(); // dialogs only, not toasts, attached menus or loading
    bool isShown(const QString &tag) const;
    QStringList shownTags() const; // bottom to top

    void showToast(const QString &msg, std::optional<int> durationMs = std::nullopt, bool debounce = false);
    QString currentToast() const;   // the message on screen, empty when none
    int pendingToastCount() const;  // waiting behind the current one

    void showLoading();
    void dismissLoading();
    bool isLoading() const;

    // Injection points for tests; the defaults are the system clock and the standard timings.
    void setClock(std::shared_ptr<OverlayClock> clock);
    OverlayClock &clock() const;
    void setToastTimings(const ToastTimings &timings);
    const ToastTimings &toastTimings() const;

    QWidget *hostedWindow() const { return m_window; }

    // Where the focus goes when an overlay closes and the widget that had the focus before it is gone
    // (the home page registers its body editor).
    void setFocusFallback(QWidget *widget) { m_focusFallback = widget; }
    QWidget *focusFallback() const { return m_focusFallback; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    explicit OverlayHost(QWidget *window);

    void addLayer(OverlayLayer *layer);
    void removeLayer(OverlayLayer *layer);
    OverlayLayer *focusLayer() const;
    void restack();
    void updateInputTransparency();
    void onFocusChanged(QWidget *old, QWidget *now);
    bool canTakeFocusBack(const QWidget *widget) const;
    void giveFocusBack(OverlayLayer *closing);
    void placeAll();
    void ensureStyled();

    QPointer<QWidget> m_window;
    QList<OverlayLayer *> m_layers; // bottom to top
    LoadingLayer *m_loading = nullptr;
    ToastQueue *m_toasts = nullptr;
    std::shared_ptr<OverlayClock> m_clock;
    ToastTimings m_timings;
    QPointer<QWidget> m_focusFallback;
    bool m_styled = false;

    friend class ToastQueue;
};

// Free function for logic code: toast through the installed host (no-op + debug line when none).
void showToast(const QString &msg, std::optional<int> durationMs = std::nullopt, bool debounce = false);
