#include "OuterBounds.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

void OuterBounds::keep(QWidget *window)
{
    new OuterBounds(window, QRect(window->pos(), window->size()));
}

OuterBounds::OuterBounds(QWidget *window, QRect outer)
    : QObject(window)
    , m_window(window)
    , m_outer(outer)
{
    window->installEventFilter(this);
    // The frame extents can change without an event for the client: look once more.
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(500);
    connect(&m_recheck, &QTimer::timeout, this, &OuterBounds::fit);
}

bool OuterBounds::eventFilter(QObject *watched, QEvent *event)
{
    QWindow *handle = m_window->windowHandle();
    if (watched == m_window && event->type() == QEvent::Show && handle) {
        handle->installEventFilter(this);
    } else if (watched == handle && handle->isExposed()
               && (event->type() == QEvent::Expose || event->type() == QEvent::Move
                   || event->type() == QEvent::Resize)) {
        // While the window manager takes the window in, the frame read is a passing value,
        // even a negative one; once the window is mapped and shows, it is the frame drawn.
        // The manager may reparent it or change the frame after the first expose, and then
        // moves the client: Move and Resize catch that.
        fit();
        if (event->type() == QEvent::Expose)
            m_recheck.start();
    }
    return QObject::eventFilter(watched, event);
}

void OuterBounds::fit()
{
    const QWindow *handle = m_window->windowHandle();
    if (!handle || !handle->isExposed())
        return;
    const QMargins frame = handle->frameMargins();
    // Only a frame that changed moves the window: a window the operator moved or
    // resized since stays where it was put.
    if (frame == m_fittedFrame || frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return;
    m_fittedFrame = frame;
    m_window->resize(m_outer.size().shrunkBy(frame));
    m_window->move(m_outer.topLeft());
}
