#include "WritebackPacer.h"

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>

WritebackPacer::WritebackPacer(int fd)
    : m_fd(fd)
    , m_thread([this] { pace(); })
{
}

WritebackPacer::~WritebackPacer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_one();
    m_thread.join();
}

void WritebackPacer::pace()
{
    // The file grows from the front: what lies below its size at one look has been sent
    // by the next, and only the new part is looked at each time.
    off_t sent = 0;
    std::unique_lock lock(m_mutex);
    while (!m_stopped.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_stopping; })) {
        lock.unlock();
        struct stat status {};
        if (::fstat(m_fd, &status) == 0 && status.st_size > sent) {
            // Waits for the pages sent last time, then sends the ones written since. Only
            // a hint: the sync before the rename is what makes the backup durable.
            ::sync_file_range(m_fd, 0, sent, SYNC_FILE_RANGE_WAIT_BEFORE);
            ::sync_file_range(m_fd, sent, status.st_size - sent, SYNC_FILE_RANGE_WRITE);
            sent = status.st_size;
        }
        lock.lock();
    }
}
