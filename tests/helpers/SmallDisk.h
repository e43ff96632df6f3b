#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs of its own for the life of the object: a disk that can be filled to the
// last byte and freed again. Needs root (mount); available() says whether it was mounted.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes = 1024 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool available() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

    // Takes every free byte with a filler file, and gives them back.
    void fill();
    void release();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
