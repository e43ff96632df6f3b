#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// While alive, has the kernel write a file's new pages to the disk as they come, a little
// at a time, instead of leaving hundreds of megabytes for one sync at the end. A desk
// that commits on the same disk meanwhile then waits behind a few megabytes at most,
// not behind the whole backup.
class WritebackPacer
{
public:
    explicit WritebackPacer(int fd);
    ~WritebackPacer();
    WritebackPacer(const WritebackPacer &) = delete;
    WritebackPacer &operator=(const WritebackPacer &) = delete;

private:
    void pace();

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::thread m_thread;
};
