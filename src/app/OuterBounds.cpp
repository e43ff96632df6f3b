#include "OuterBounds.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

OuterBounds *OuterBounds::keep(QWidget *window)
{
    return new OuterBounds(window, QRect(window->pos(), window->size()));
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
    switch (event->type()) {
    case QEvent::Show:
        // The window's handle exists from here on; its exposure follows the mapping.
        if (QWindow *handle = m_window->windowHandle(); handle && watched == m_window)
            handle->installEventFilter(this);
        fit();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
        fit();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OuterBounds::fit()
{
    const QWindow *handle = m_window->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    // Only a frame that changed moves the window: a window the operator moved or
    // resized since stays where it was put.
    if (frame == m_fittedFrame)
        return;
    m_fittedFrame = frame;
    m_window->resize(m_outer.size().shrunkBy(frame));
    m_window->move(m_outer.topLeft());
}
