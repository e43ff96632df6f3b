/*
 * Writes a file so that its final name appears only with complete content. The constructor creates
 * a hidden temporary file beside the target, device() opens it for writing, and commit() flushes
 * it to disk and renames it into place. Without a successful commit() the destructor removes the
 * temporary file and the target stays as it was.
 */
#include "SafeOutputFile.h"

#include "KaoqinError.h"
#include "RefusedInput.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run before another system call changes it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Renames unless the target exists, in one step; through a hard link where the file
// system cannot rename that way.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that this kind of rename is not supported. Any other, such as
    // EEXIST, stays in errno for commit() to read; link() also reports EEXIST for a taken name.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

SafeOutputFile::SafeOutputFile(const QString &path, bool overwrite)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_overwrite(overwrite)
{
    const QFileInfo target(m_path);
    if (target.isDir())
        throw KaoqinError(QStringLiteral("%1 is a folder").arg(m_path));
    // Refuses early, before the caller has produced any output; commit() checks again, as the file
    // may appear in between.
    if (target.exists() && !overwrite)
        refuseExisting();
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw KaoqinError(QStringLiteral("Cannot write %1: the folder %2 does not exist").arg(m_path, folder));

    // It must be in the target's folder, because a rename cannot cross file systems. For out.csv
    // the name is like .out.csv.AbCdEf.part.
    QTemporaryFile temporary(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX.part"));
    // The file has to outlast this local object; from here on the destructor of SafeOutputFile
    // removes it.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        throw KaoqinError(QStringLiteral("Cannot write in the folder %1: %2").arg(folder, temporary.errorString()));
    m_temporary = temporary.fileName();
}

SafeOutputFile::~SafeOutputFile()
{
    // Closes the file before it is removed.
    m_device.reset();
    if (!m_committed)
        QFile::remove(m_temporary);
}

QFile &SafeOutputFile::device()
{
    if (!m_device) {
        m_device = std::make_unique<QFile>(m_temporary);
        if (!m_device->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw KaoqinError(QStringLiteral("Cannot write %1: %2").arg(m_temporary, m_device->errorString()));
    }
    return *m_device;
}

void SafeOutputFile::commit()
{
    if (m_device) {
        m_device->close();
        if (m_device->error() != QFileDevice::NoError)
            throw KaoqinError(QStringLiteral("Cannot write %1: %2").arg(m_temporary, m_device->errorString()));
        m_device.reset();
    }
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (!syncToDisk(m_temporary))
        throw KaoqinError(QStringLiteral("Cannot write %1 to disk: %2").arg(m_temporary, systemError()));

    const QByteArray from = QFile::encodeName(m_temporary);
    const QByteArray to = QFile::encodeName(m_path);
    if (m_overwrite) {
        if (std::rename(from.constData(), to.constData()) != 0)
            throw KaoqinError(QStringLiteral("Cannot replace %1: %2").arg(m_path, systemError()));
    } else if (!renameNoReplace(from, to)) {
        if (errno == EEXIST)
            refuseExisting();
        throw KaoqinError(QStringLiteral("Cannot create %1: %2").arg(m_path, systemError()));
    }
    m_committed = true;
    // Syncing the folder makes the new name itself last. The result is ignored because the target
    // is already in place.
    syncToDisk(QFileInfo(m_path).absolutePath());
}

void SafeOutputFile::refuseExisting() const
{
    throw RefusedInput(QStringLiteral("%1 exists; give --force to replace it").arg(m_path));
}
