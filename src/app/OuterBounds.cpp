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
}

bool OuterBounds::eventFilter(QObject *watched, QEvent *event)
{
    QWindow *handle = m_window->windowHandle();
    if (watched == m_window && event->type() == QEvent::Show && handle) {
        handle->installEventFilter(this);
    } else if (watched == handle && event->type() == QEvent::Expose) {
        // While the window manager takes the window in, the frame read is a passing value,
        // even a negative one; once the window is mapped and shows, it is the frame drawn.
        fit();
    }
    return QObject::eventFilter(watched, event);
}

void OuterBounds::fit()
{
    const QWindow *handle = m_window->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    // Only a frame that changed moves the window: a window the operator moved or
    // resized since stays where it was put.
    if (frame == m_fittedFrame || frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return;
    m_fittedFrame = frame;
    m_window->resize(m_outer.size().shrunkBy(frame));
    m_window->move(m_outer.topLeft());
}
