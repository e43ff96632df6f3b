/*
 * Runs one background thread that shuts down the socket of a statement that is past its deadline.
 * An Armed object enters a watch when it is built and removes it when it is destroyed; callers and
 * the thread share the map of watches under m_mutex. The thread sleeps until the earliest pending
 * deadline, and arm() wakes it to work that out again.
 */
#include "StatementWatchdog.h"

#include <sys/socket.h>

StatementWatchdog &StatementWatchdog::instance()
{
    static StatementWatchdog watchdog;
    return watchdog;
}

// m_thread is declared last in the class, so the mutex, the map and the flags exist before watch()
// starts to use them.
StatementWatchdog::StatementWatchdog()
    : m_thread([this] { watch(); })
{
}

StatementWatchdog::~StatementWatchdog()
{
    {
        // Setting the flag under the lock keeps the thread from missing the wake-up between its
        // check and its wait.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::uint64_t StatementWatchdog::arm(int socket, Clock::duration limit)
{
    std::uint64_t id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        m_watches.emplace(id, Watch{socket, Clock::now() + limit});
    }
    m_changed.notify_all();
    return id;
}

void StatementWatchdog::disarm(std::uint64_t id)
{
    // The shutdown happens under this same lock, so once disarm() returns the thread no longer
    // touches the socket, even if its number is reused. The thread needs no wake-up: at worst it
    // wakes for a deadline that is gone.
    std::lock_guard lock(m_mutex);
    m_watches.erase(id);
}

bool StatementWatchdog::expired(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_watches.find(id);
    return it != m_watches.end() && it->second.expired;
}

void StatementWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        auto next = Clock::time_point::max();
        const auto now = Clock::now();
        for (auto &[id, watch] : m_watches) {
            // An expired watch stays in the map until disarm(), so that expired() can still report
            // it.
            if (watch.expired)
                continue;
            if (watch.deadline <= now) {
                // The statement's owner is blocked in the client library: waking it by
                // ending the socket is the one thing that works on any server state.
                ::shutdown(watch.socket, SHUT_RDWR);
                watch.expired = true;
            } else {
                next = std::min(next, watch.deadline);
            }
        }
        if (next == Clock::time_point::max())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, next);
    }
}

StatementWatchdog::Armed::Armed(StatementWatchdog &watchdog, int socket, Clock::duration limit)
    : m_watchdog(watchdog)
    , m_id(watchdog.arm(socket, limit))
{
}

StatementWatchdog::Armed::~Armed()
{
    m_watchdog.disarm(m_id);
}

bool StatementWatchdog::Armed::expired() const
{
    return m_watchdog.expired(m_id);
}
