#pragma once

#include "focus_scope.h"

#include <QPointer>

#include <coroutine>
#include <memory>
#include <vector>

struct AttachOptions;

// Fires once when a layer is closed; shared with the coroutine waiting for it, so that waiting works
// even when the layer is closed before anyone awaits it.
class OverlayCompletion {
public:
    bool isDone() const { return m_done; }
    // Resumes the waiting coroutines at once, so a caller continues right after its dialog closed.
    void finish();

    // Holds no ownership: the waiting coroutine keeps the completion alive in a variable of its own.
    struct Awaiter {
        OverlayCompletion *completion;
        bool await_ready() const noexcept { return completion->isDone(); }
        void await_suspend(std::coroutine_handle<> waiting) { completion->m_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };

private:
    bool m_done = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// One thing shown by the host, covering the whole host.
class OverlayLayer : public FocusScope {
    Q_OBJECT
public:
    enum class Kind { Dialog, Attached, Loading };

    OverlayLayer(Kind kind, const QString &tag, QWidget *host);

    Kind kind() const { return m_kind; }
    QString tag() const { return m_tag; }
    // Mouse input is taken by this layer (otherwise it goes through to what lies below).
    virtual bool takesInput() const { return true; }
    // The keyboard focus is kept inside this layer while it is the topmost such layer.
    virtual bool holdsFocus() const { return false; }
    // Lays the content out for the host's current size.
    virtual void place() = 0;
    virtual QWidget *content() const { return nullptr; }

    std::shared_ptr<OverlayCompletion> completion() const { return m_completion; }
    QPointer<QWidget> lastFocus;   // the last focus inside this layer (or a menu above it)
    QPointer<QWidget> focusBefore; // the focus when this layer opened, given back when it closes

Q_SIGNALS:
    void closeRequested();

protected:
    void paintMask(QColor color);
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Kind m_kind;
    QString m_tag;
    std::shared_ptr<OverlayCompletion> m_completion;
};

// A dialog centred over the mask that takes every click and closes nothing.
class DialogLayer : public OverlayLayer {
    Q_OBJECT
public:
    static constexpr QRgb maskColor = 0x75000000;
    static constexpr int edgeMargin = 16;

    DialogLayer(const QString &tag, QWidget *dialog, QWidget *host);
    bool holdsFocus() const override { return true; }
    void place() override;
    QWidget *content() const override { return m_dialog; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_dialog;
};

// A menu or hint beside its anchor widget, kept inside the host.
class AttachedLayer : public OverlayLayer {
    Q_OBJECT
public:
    static constexpr int edgeMargin = 4;

    AttachedLayer(const QString &tag, QWidget *anchor, QWidget *content, const AttachOptions &options, QWidget *host);
    bool takesInput() const override;
    void place() override;
    QWidget *content() const override { return m_content; }

    // The content's rectangle for an anchor rectangle, both in host coordinates.
    static QRect placeBeside(const QRect &anchor, QSize size, const QRect &bounds, Qt::Edge side,
                             Qt::Alignment align, int gap);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_content;
    QRect m_lastAnchorRect;
    Qt::Edge m_side;
    Qt::Alignment m_align;
    int m_gap;
    bool m_maskClosesIt;
    bool m_dimMask;
};

// The loading indicator: a spinner with "loading..." over a mask.
class LoadingLayer : public OverlayLayer {
    Q_OBJECT
public:
    explicit LoadingLayer(QWidget *host);
    bool holdsFocus() const override { return true; }
    void place() override {}

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_timerId = 0;
    int m_angle = 0;
};
