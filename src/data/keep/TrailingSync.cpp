/*
 * Hands flushes from the writing thread to one worker through flags guarded by a mutex.
 * partWritten() waits until no flush is requested or running, then requests the next and returns;
 * finish() only waits. The first error is kept, so later calls fail too.
 */
#include "TrailingSync.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TrailingSync::TrailingSync(const QString &path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
    if (m_fd >= 0)
        m_thread = std::thread([this] { run(); });
}

TrailingSync::~TrailingSync()
{
    if (m_fd < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // Joined before the close, since the worker flushes through this descriptor.
    m_thread.join();
    ::close(m_fd);
}

bool TrailingSync::waitIdle(std::unique_lock<std::mutex> &lock)
{
    m_changed.wait(lock, [this] { return !m_requested && !m_flushing; });
    // errno belongs to each thread, so the worker's error is set again in the caller's.
    errno = m_error;
    return m_error == 0;
}

bool TrailingSync::partWritten()
{
    std::unique_lock lock(m_mutex);
    if (!waitIdle(lock))
        return false;
    m_requested = true;
    m_changed.notify_all();
    return true;
}

bool TrailingSync::finish()
{
    std::unique_lock lock(m_mutex);
    return waitIdle(lock);
}

void TrailingSync::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_requested || m_stopping; });
        // A request outranks stopping: a part still waiting is flushed before the thread ends.
        if (!m_requested)
            return;
        m_requested = false;
        // Set before unlocking, or waitIdle() would see neither flag while the flush runs.
        m_flushing = true;
        lock.unlock();
        // The kernel reports a write-back error once, to the first flush after it: the
        // error is kept here, since the sync before the rename would not see it again.
        const int error = ::fdatasync(m_fd) == 0 ? 0 : errno;
        lock.lock();
        if (m_error == 0)
            m_error = error;
        m_flushing = false;
        m_changed.notify_all();
    }
}
