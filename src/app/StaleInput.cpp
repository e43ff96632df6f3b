/*
 * Keeps the moment until which a slow delivery held the window busy: delivered() moves it forward,
 * and isStale() compares later input with it.
 */
#include "StaleInput.h"

#include <QInputEvent>

bool StaleInput::isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

bool StaleInput::isStale(const QEvent *event) const
{
    if (!m_busyUntil || !isUserInput(event))
        return false;
    return static_cast<const QInputEvent *>(event)->timestamp() <= *m_busyUntil;
}

void StaleInput::delivered(const QEvent *event, qint64 elapsedMs)
{
    if (elapsedMs < longDeliveryMs || !isUserInput(event))
        return;
    // A click stamped 1000 that took 400 ms sets 1400: input stamped 1400 is dropped, 1401 goes
    // through. max() keeps the mark from moving back.
    const quint64 end = static_cast<const QInputEvent *>(event)->timestamp() + quint64(elapsedMs);
    m_busyUntil = std::max(m_busyUntil.value_or(0), end);
}
