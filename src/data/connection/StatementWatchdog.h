#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

// Bounds the wait for a database server that stops answering. A statement is armed with
// its connection's socket and a deadline; if it is still running at the deadline, the
// socket is shut down, so that the blocked client library returns at once with a lost
// connection instead of waiting for the server for as long as it stays away.
class StatementWatchdog
{
public:
    using Clock = std::chrono::steady_clock;

    static StatementWatchdog &instance();

    // While alive, the socket is shut down if the statement outlives the deadline.
    class Armed
    {
    public:
        Armed(StatementWatchdog &watchdog, int socket, Clock::duration limit);
        ~Armed();
        Armed(const Armed &) = delete;
        Armed &operator=(const Armed &) = delete;
        // Whether the deadline passed and the socket was shut down.
        bool expired() const;

    private:
        StatementWatchdog &m_watchdog;
        std::uint64_t m_id;
    };

    ~StatementWatchdog();

private:
    StatementWatchdog();
    struct Watch
    {
        int socket;
        Clock::time_point deadline;
        bool expired = false;
    };
    std::uint64_t arm(int socket, Clock::duration limit);
    void disarm(std::uint64_t id);
    bool expired(std::uint64_t id);
    void watch();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, Watch> m_watches;
    std::uint64_t m_nextId = 1;
    bool m_stopping = false;
    std::thread m_thread;
};
