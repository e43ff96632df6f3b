#pragma once

#include "Command.h"

#include <QCoreApplication>

// check: opens the attendance table as the program does, runs SQLite's quick check over
// its file, and reports the unlock settings.
class CheckCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(CheckCommand)

public:
    QString name() const override { return QStringLiteral("check"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;

private:
    // against: a backup whose history the table's must continue ("" for none).
    bool checkTable(const QString &against) const;
    // How old the newest backup is; says so, never fails.
    void reportBackups() const;
    // Every page of a SQLite file: damage that reading the rows never meets (free
    // pages, other tables) shows only here.
    bool checkSqliteFile() const;
    bool checkUnlockCodes() const;
};
