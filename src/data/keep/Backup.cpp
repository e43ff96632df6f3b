#include "Backup.h"

#include "BackupFile.h"
#include "BackupFolder.h"
#include "Connection.h"
#include "HistoryChain.h"
#include "HistorySchema.h"
#include "KeepLog.h"
#include "PostgresSnapshot.h"
#include "Engine.h"
#include "SqliteFile.h"
#include "SqliteSnapshot.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The hidden file a backup is written to, locked while it is written so that the next
// backup can tell one whose writer was stopped; removed unless it was given its name.
class PartFile
{
public:
    explicit PartFile(QString path)
        : m_path(std::move(path))
    {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            throw BackupError(Backup::tr("Cannot write the backup %1: %2").arg(m_path, QString::fromLocal8Bit(strerror(errno))));
    }
    ~PartFile()
    {
        if (!m_kept) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
        ::close(m_fd);
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    const QString &path() const { return m_path; }

    void renameTo(const QString &target)
    {
        if (!SqliteFile::sync(m_path))
            fail(target);
        if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0)
            fail(target);
        m_kept = true;
        if (!SqliteFile::sync(QFileInfo(target).absolutePath()))
            fail(target);
    }

private:
    [[noreturn]] static void fail(const QString &target)
    {
        throw BackupError(Backup::tr("Cannot write the backup %1: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
    }

    QString m_path;
    int m_fd = -1;
    bool m_kept = false;
};

} // namespace

Backup::Backup(Connection &source, QString table, FieldDefs fields)
    : m_source(source)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}

void Backup::copyTo(const QString &part)
{
    if (m_source.engine().databaseFile().isEmpty()) {
        PostgresSnapshot(m_source, m_table, m_fields).copyTo(part);
        return;
    }
    SqliteSnapshot::copy(m_source, part);
    // Entries another program wrote since kaoqin's last write are sealed in the copy, so
    // that its head is a hash.
    const auto copy = SqliteFile::open(part, SqliteFile::Mode::ReadWrite);
    const QString what = tr("Cannot write the backup %1").arg(part);
    SqliteFile::run(*copy, QStringLiteral("PRAGMA synchronous=OFF"), what); // the whole file is synced at the end
    SqliteFile::run(*copy, QStringLiteral("BEGIN"), what);
    HistoryChain(*copy, m_table).seal();
    SqliteFile::run(*copy, QStringLiteral("COMMIT"), what);
}

BackupSummary Backup::writeTo(const BackupFolder &folder)
{
    // A history from an earlier version would fail the copy's check after the whole copy;
    // one that is not there at all gets the words that say so.
    if (const QStringList missing = HistorySchema(m_source, m_table, m_fields).missing(); !missing.isEmpty()) {
        if (!HistorySchema::isInstalled(m_source, m_table))
            throw BackupError(tr("%1 has no history of %2 yet, and a backup holds the table with its history: "
                                 "kaoqin-admin upgrade adds it")
                                  .arg(m_source.description(), m_table));
        throw BackupError(tr("The history of %2 in %1 is not complete (%3), and a backup holds the table with its "
                             "whole history: kaoqin-admin upgrade puts it right")
                              .arg(m_source.description(), m_table, missing.join(QStringLiteral("; "))));
    }
    folder.prepare();
    const QString target = folder.newBackupPath(QDateTime::currentDateTime());
    PartFile part(BackupFolder::partPathOf(target));
    QElapsedTimer timer;
    timer.start();
    try {
        copyTo(part.path());
    } catch (const KaoqinError &error) {
        throw BackupError(tr("The backup of %1 into %2 failed: %3").arg(m_source.description(), folder.path(), error.message()));
    }
    const qint64 copied = timer.elapsed();
    BackupSummary summary = BackupFile(part.path(), m_table, m_fields).inspect(BackupFile::Checks::Complete);
    const qint64 checked = timer.elapsed();
    part.renameTo(target);
    summary.path = target;
    qCInfo(lcKeep) << "backup" << target << "copied in" << copied << "ms, checked in" << checked - copied
                   << "ms, synced in" << timer.elapsed() - checked << "ms";
    return summary;
}
