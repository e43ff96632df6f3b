#pragma once

#include <QtGlobal>

#include <optional>

class QEvent;

// Input the operator gave while the window could not answer is dropped, not replayed.
// When a handler keeps the window busy (a database that is slow to answer), clicks and
// keys pile up in the queue; delivered afterwards they would repeat the command, and
// a second click on a register button would register the student twice. An input event
// stamped before the end of a long delivery is therefore stale.
class StaleInput
{
public:
    // Deliveries shorter than this leave the input alone: a quick double click stays one.
    static constexpr qint64 longDeliveryMs = 250;

    // Whether the event is user input stamped while an earlier delivery kept the window busy.
    bool isStale(const QEvent *event) const;
    // Notes an input event's delivery that took elapsedMs.
    void delivered(const QEvent *event, qint64 elapsedMs);

    static bool isUserInput(const QEvent *event);

private:
    std::optional<quint64> m_busyUntil; // in the input events' own timestamps (ms)
};
