/*
 * Names, finds and removes the backup files of one folder. The file name carries all that is
 * needed: its time and number give the order for backups(), on which prune() and newest() rest.
 * prepare() has to come before a backup is written, as it makes the folder and clears abandoned
 * parts, which it tells from live ones by their lock.
 */
#include "BackupFolder.h"

#include "BackupSummary.h"
#include "DatabaseConfig.h"
#include "KeepLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Fixed widths, so that comparing two stamps as text orders them by time.
const QString timeFormat = QStringLiteral("yyyyMMdd-HHmmss");

const QRegularExpression &backupName()
{
    static const QRegularExpression pattern(QStringLiteral("^kq-(\\d{8}-\\d{6})(-\\d+)?\\.sqlite$"));
    return pattern;
}

// Whether nobody holds the part's lock any more: its writer has stopped.
bool isAbandoned(const QString &part)
{
    // A part that cannot be opened counts as in use and is left alone.
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock() belongs to the open file, so a part still being written by this same process is seen
    // as locked too. A lock gained here goes with the close.
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return abandoned;
}

} // namespace

BackupFolder::BackupFolder(QString path)
    : m_path(QDir::cleanPath(std::move(path)))
{
}

BackupFolder BackupFolder::forDatabase(const QString &databaseName, const QString &given)
{
    if (!given.isEmpty())
        return BackupFolder(QFileInfo(given).absoluteFilePath());
    const QString configured = DatabaseConfig::lookup(databaseName).keys.value(QStringLiteral("backup_folder"));
    if (!configured.isEmpty())
        return BackupFolder(DatabaseConfig::resolvePath(configured));
    return BackupFolder(DatabaseConfig::dataDirectory() + QStringLiteral("/backups"));
}

void BackupFolder::prepare() const
{
    QDir dir(m_path);
    if (!dir.exists()) {
        if (!QDir().mkpath(m_path))
            throw BackupError(tr("Cannot make the backup folder %1").arg(m_path));
        // Only a folder made here gets these permissions; one that was there keeps its own.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (::access(QFile::encodeName(m_path).constData(), W_OK | X_OK) != 0)
        throw BackupError(tr("Cannot write in the backup folder %1: %2").arg(m_path, QString::fromLocal8Bit(strerror(errno))));
    // The pattern must fit the names partPathOf() builds. They start with a dot, so without
    // QDir::Hidden they would not be listed.
    const QStringList parts = dir.entryList({QStringLiteral(".kq-*.sqlite.part")}, QDir::Files | QDir::Hidden);
    for (const QString &name : parts) {
        const QString part = dir.filePath(name);
        if (isAbandoned(part)) {
            qCInfo(lcKeep) << "removing" << part << "left by a backup that was stopped";
            QFile::remove(part);
            QFile::remove(part + QStringLiteral("-journal"));
        }
    }
}

QString BackupFolder::newBackupPath(const QDateTime &now) const
{
    const QString stem = m_path + QStringLiteral("/kq-") + now.toString(timeFormat);
    QString path = stem + QStringLiteral(".sqlite");
    // A second backup within the same second gets -2, the next -3. Parts count as taken too, as
    // another backup may be under way. Nothing is reserved: the writer must create the part
    // exclusively.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(partPathOf(path)); ++n)
        path = stem + QStringLiteral("-%1.sqlite").arg(n);
    return path;
}

QString BackupFolder::partPathOf(const QString &backupPath)
{
    const QFileInfo info(backupPath);
    return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".part"));
}

QStringList BackupFolder::backups() const
{
    QStringList names = QDir(m_path).entryList({QStringLiteral("kq-*.sqlite")}, QDir::Files);
    // The wildcard also lets through names like kq-notes.sqlite; dropping them here keeps prune()
    // from deleting files that are no backups.
    names.removeIf([](const QString &name) { return !backupName().match(name).hasMatch(); });
    // The name's time, then the number a second backup in the same second got.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const auto ma = backupName().match(a);
        const auto mb = backupName().match(b);
        if (ma.captured(1) != mb.captured(1))
            return ma.captured(1) > mb.captured(1);
        // Compared as numbers, so that -10 comes before -9. A name without a number gives 0 and so
        // counts as the oldest of its second.
        return ma.captured(2).mid(1).toInt() > mb.captured(2).mid(1).toInt();
    });
    QStringList paths;
    for (const QString &name : names)
        paths << m_path + u'/' + name;
    return paths;
}

QStringList BackupFolder::prune(int keep) const
{
    const QStringList all = backups();
    QStringList removed;
    // The list is newest first: with five backups and keep 3, those at 3 and 4 go. A keep of 0
    // removes them all; it must not be negative.
    for (qsizetype i = keep; i < all.size(); ++i) {
        QFile file(all.at(i));
        if (!file.remove())
            throw BackupError(tr("Cannot remove the old backup %1: %2").arg(all.at(i), file.errorString()));
        removed << all.at(i);
    }
    return removed;
}

std::optional<QDateTime> BackupFolder::newest() const
{
    const QStringList all = backups();
    if (all.isEmpty())
        return std::nullopt;
    // Taken from the name, not the file's own time, which copying could change.
    const QString stamp = backupName().match(QFileInfo(all.first()).fileName()).captured(1);
    return QDateTime::fromString(stamp, timeFormat);
}
