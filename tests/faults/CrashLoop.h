#pragma once

#include "CrashPlan.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

class AcknowledgementLog;
class ThrowawayPostgres;

// The crash loop over the database that the environment's databases.ini names (its
// attendance table empty at the start): a kaoqin-crash-worker runs the plan while the
// worker itself (SQLite) or the database server (PostgreSQL) is killed at random
// moments; after each kill CrashCheck compares the table with the plan. Stops at the
// first check that fails, as the plan no longer tells what the table must hold.
class CrashLoop
{
public:
    struct Options
    {
        int kills = 1000;
        quint64 seed = 1;
        // A kill comes up to this long after the worker is ready (SQLite) or after it
        // went on (PostgreSQL).
        int maxDelayMs = 40;
        // The side log; its folder must exist.
        QString logPath;
    };

    struct Report
    {
        int kills = 0;
        int survived = 0;              // kills after which the check passed
        qint64 acknowledged = 0;       // commands in the side log
        qint64 lostCommands = 0;       // written commands found missing
        int pendingWritten = 0;        // unacknowledged commands found written after all
        int pendingNotWritten = 0;
        int failedCommands = 0;        // commands that failed because of a kill
        int staleViews = 0;            // a failed command's row written but not shown
        qint64 rows = 0;
        double seconds = 0;
        QStringList faults;            // what the checks and the worker found wrong
        QStringList failureMessages;   // the first distinct errors of failed commands
        QString summary(const QString &killed) const;
    };

    explicit CrashLoop(Options options);

    // SQLite: SIGKILL to the worker, a new worker each time.
    Report killWorkers();
    // PostgreSQL: an immediate shutdown of the server, started again at once; one worker
    // goes on throughout and reconnects.
    Report crashServer(ThrowawayPostgres &server);

    // The whole run in a throwaway folder: a new SQLite database, or a new PostgreSQL
    // server (fsync on) on a Unix socket with this port number. Options::logPath is set here.
    static Report onSqlite(Options options);
    static Report onPostgres(Options options, int port);

private:
    // Checks the table after kill number `kill`; moves m_applied past what was written.
    bool checkAfterKill(Report &report, AcknowledgementLog &log, int kill);
    void sleepRandom(int maxMs);

    Options m_options;
    CrashPlan m_plan;
    QRandomGenerator m_random;
    qint64 m_applied = 0;
};
