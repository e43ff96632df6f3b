#pragma once

#include "Command.h"

struct BackupSummary;

// backup [--to FOLDER] [--keep N]: a checked copy of the table of kq and its history, as one
// SQLite file in the backup folder; with --keep, the older backups beyond the newest N go.
class BackupCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(BackupCommand)

public:
    QString name() const override { return QStringLiteral("backup"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;

    // The lines that describe a backup: its path, rows, entries and chain head.
    static void print(const BackupSummary &summary);
};
