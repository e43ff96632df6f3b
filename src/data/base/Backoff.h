#pragma once

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

// Pauses that grow after each failure: the first, twice that, and so on up to the
// longest; reset() after a success. Each pause gets up to a fifth more at random (never
// past the longest), so that desks that failed together do not all try again together.
class Backoff
{
public:
    using Pause = std::chrono::milliseconds;

    Backoff(Pause first, Pause longest)
        : m_first(first)
        , m_longest(longest)
        , m_next(first)
    {
    }

    Pause next()
    {
        const Pause pause = m_next;
        m_next = std::min(m_next * 2, m_longest);
        const auto spread = Pause(QRandomGenerator::global()->bounded(qint64(pause.count() / 5 + 1)));
        return std::min(pause + spread, m_longest);
    }
    void reset() { m_next = m_first; }
    bool isFailing() const { return m_next != m_first; }

private:
    Pause m_first;
    Pause m_longest;
    Pause m_next;
};
