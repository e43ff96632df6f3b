/*
 * Creates a hidden temporary file in the target's folder, lets writers fill it through device() or
 * by name, and moves it into place in commit(). The descriptor m_fd stays open from the
 * constructor until commit() and serves the device, the file mode and the sync. When commit() is
 * not reached, or throws before the rename is done, the destructor deletes the temporary file.
 */
#include "SafeOutputFile.h"

#include "KaoqinError.h"
#include "OutputDevice.h"
#include "PartialFiles.h"
#include "RefusedInput.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<mode_t> chosenUmask;

mode_t processUmask()
{
    // /proc tells without changing the mask, which other threads may be using.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            // The mask is given in octal, so 0022 must be read in base 8 to mean 18, not 22.
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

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
    // Other errors, EEXIST among them, are final. link() also fails when the target exists, so the
    // second way replaces nothing either. The caller reads errno after a false result.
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
        throw KaoqinError(tr("%1 is a folder").arg(m_path));
    // Refuses before any data is written; commit() tests again for a file that has appeared
    // meanwhile.
    if (target.exists() && !overwrite)
        refuseExisting();
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw KaoqinError(tr("Cannot write %1: the folder %2 does not exist").arg(m_path, folder));

    const PartialFiles::SignalsHeld held;
    QTemporaryFile temporary(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX.part"));
    // The file must outlast this local object, whose destructor would otherwise delete it when the
    // constructor ends.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        throw KaoqinError(tr("Cannot write in the folder %1: %2").arg(folder, temporary.errorString()));
    m_temporary = temporary.fileName();
    const QByteArray stopped = (tr("%1: stopped; %2 was not written")
                                    .arg(QCoreApplication::applicationName(), QDir::toNativeSeparators(m_path))
                                + u'\n')
                                   .toLocal8Bit();
    m_partialSlot = PartialFiles::add(QFile::encodeName(m_temporary), stopped);
    m_fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CLOEXEC);
    if (m_fd < 0)
        failWrite(systemError());
    setMode(m_fd);
}

SafeOutputFile::~SafeOutputFile()
{
    m_device.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        QFile::remove(m_temporary);
    // The slot is freed after the file is gone, so a signal in between still finds the file
    // listed.
    PartialFiles::remove(m_partialSlot);
}

void SafeOutputFile::setUmask(mode_t mask)
{
    chosenUmask = mask;
}

void SafeOutputFile::setMode(int fd) const
{
    struct stat existing = {};
    // A replaced file passes its permission bits on. A new one gets 0666 without the mask's bits,
    // so a mask of 022 gives 0644; without this step it would keep the owner-only mode of
    // QTemporaryFile.
    const mode_t mode = m_overwrite && ::stat(QFile::encodeName(m_path).constData(), &existing) == 0
                            ? existing.st_mode & 07777
                            : 0666 & ~chosenUmask.value_or(processUmask());
    if (::fchmod(fd, mode) != 0)
        failWrite(systemError());
}

QIODevice &SafeOutputFile::device()
{
    if (!m_device)
        m_device = std::make_unique<OutputDevice>(m_fd);
    return *m_device;
}

void SafeOutputFile::failWrite(const QString &reason) const
{
    throw KaoqinError(tr("Cannot write %1: %2").arg(m_path, reason));
}

void SafeOutputFile::commit()
{
    // Tested before the device is released, which would lose the reason of the failed write.
    if (m_device && m_device->failed())
        failWrite(m_device->errorString());
    m_device.reset();
    // Writers that open the file by name have written through a descriptor of their own.
    if (::fsync(m_fd) != 0)
        failWrite(systemError());
    // m_fd is cleared first, so that the destructor does not close the same number again when
    // close() reports an error.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        failWrite(systemError());

    const QByteArray from = QFile::encodeName(m_temporary);
    const QByteArray to = QFile::encodeName(m_path);
    if (m_overwrite) {
        if (std::rename(from.constData(), to.constData()) != 0)
            throw KaoqinError(tr("Cannot replace %1: %2").arg(m_path, systemError()));
    } else if (!renameNoReplace(from, to)) {
        if (errno == EEXIST)
            refuseExisting();
        throw KaoqinError(tr("Cannot create %1: %2").arg(m_path, systemError()));
    }
    m_committed = true;
    // Syncs the folder so that the new name also lasts through a crash. The result is not used, as
    // the file is already in place.
    syncToDisk(QFileInfo(m_path).absolutePath());
}

void SafeOutputFile::refuseExisting() const
{
    throw RefusedInput(tr("%1 exists; give --force to replace it").arg(m_path));
}
