#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The folder that holds the backups, kq-YYYYMMDD-HHMMSS.sqlite each. A backup is written
// under a hidden name (.kq-….sqlite.part) that its writer keeps locked; one whose writer
// was stopped (kill -9, a power cut) is removed by the next backup.
class BackupFolder
{
    Q_DECLARE_TR_FUNCTIONS(BackupFolder)

public:
    explicit BackupFolder(QString path);

    // The folder given on the command line, else backup_folder= of the database name's group
    // in databases.ini (relative to its folder), else $XDG_DATA_HOME/kaoqin/backups.
    static BackupFolder forDatabase(const QString &databaseName, const QString &given = {});

    const QString &path() const { return m_path; }

    // Makes the folder (its owner's only) and removes what stopped backups left.
    // Throws BackupError when it cannot be made or written.
    void prepare() const;

    // A new backup's name for this moment, not yet taken.
    QString newBackupPath(const QDateTime &now) const;
    static QString partPathOf(const QString &backupPath);

    // The backups, newest first.
    QStringList backups() const;
    // Removes the backups beyond the newest keep; returns those removed. Throws
    // BackupError when one cannot be removed.
    QStringList prune(int keep) const;
    // When the newest backup was made (its name's time), if there is one.
    std::optional<QDateTime> newest() const;

private:
    QString m_path;
};
