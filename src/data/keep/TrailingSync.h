#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Flushes a file that is being written to the disk one part behind its writer. The disk's
// cache then never holds more than two parts of it, and a desk that commits on the same
// disk meanwhile waits for its own flush and a part at most, not for the hundreds of
// megabytes a copy would otherwise leave there for the next flush.
class TrailingSync
{
public:
    explicit TrailingSync(const QString &path);
    ~TrailingSync();
    TrailingSync(const TrailingSync &) = delete;
    TrailingSync &operator=(const TrailingSync &) = delete;

    // False, with errno set, when the file could not be opened.
    bool isOpen() const { return m_fd >= 0; }
    // What was written since the last call goes to the disk in the background, once the
    // part before it is there: the writer is never more than one part ahead. False, with
    // errno set, when an earlier flush failed.
    bool partWritten();
    // Waits for the last flush; false, with errno set, when a flush failed.
    bool finish();

private:
    void run();
    bool waitIdle(std::unique_lock<std::mutex> &lock);

    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    bool m_flushing = false;
    bool m_stopping = false;
    int m_error = 0;
    std::thread m_thread;
};
