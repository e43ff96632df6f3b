#pragma once

#include <QIODevice>

// Unbuffered writes to an open file descriptor that keep the system's reason for a failed
// write: a short write is retried, so that a full disk shows as "No space left on device"
// rather than as a count the caller may not check. Writers that ignore failed writes (Qt's
// PDF writer) are caught by failed() when the file is finished.
class OutputDevice : public QIODevice
{
public:
    // Does not take the descriptor over: the caller closes it.
    explicit OutputDevice(int fd);

    bool isSequential() const override { return true; }
    // Whether any write failed; errorString() gives the first failure's reason.
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_fd;
    bool m_failed = false;
};
