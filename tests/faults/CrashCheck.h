#pragma once

#include <QStringList>

class CrashPlan;

// Compares the attendance table that the environment's databases.ini names with what a
// CrashPlan's commands must have left in it: all commands before `applied` written (they
// were acknowledged, or seen written by an earlier check), the command at `applied`
// written or not, none after it. On SQLite the file must also pass PRAGMA
// integrity_check; the table must open again through Table::open.
class CrashCheck
{
public:
    struct Result
    {
        QStringList faults;          // empty when the table is as it must be
        qint64 lostCommands = 0;     // commands before `applied` whose change is missing
        bool pendingWritten = false; // whether the command at `applied` was written
        qint64 rows = 0;
        bool ok() const { return faults.isEmpty(); }
    };

    static Result check(const CrashPlan &plan, qint64 applied);

private:
    static QStringList integrityProblems();
};
