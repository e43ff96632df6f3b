/*
 * Passes data straight to the descriptor until every byte is taken; the first failure is kept and
 * stops later writes.
 */
#include "OutputDevice.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

OutputDevice::OutputDevice(int fd)
    : m_fd(fd)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 OutputDevice::readData(char *, qint64)
{
    return -1;
}

qint64 OutputDevice::writeData(const char *data, qint64 size)
{
    if (m_failed)
        return -1;
    qint64 written = 0;
    while (written < size) {
        // Of 100 bytes with 60 taken, the next turn offers the 40 from offset 60.
        const ssize_t n = ::write(m_fd, data + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_failed = true;
            // A result of zero sets no errno, so EIO is reported in its place.
            setErrorString(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO)));
            return -1;
        }
        written += n;
    }
    return written;
}
