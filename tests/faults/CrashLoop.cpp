/*
 * Drives kill rounds: let a worker run for a random time, kill it or the server, then check the
 * table before any further command runs. m_applied carries the state between rounds; it is the
 * index of the first command not known to be written, and the next round starts there.
 * checkAfterKill() moves it forward from the side log and the table, and both loops stop at the
 * first fault. The static entry points set up a throwaway database and the log path, then run one
 * of the two loops.
 */
#include "CrashLoop.h"

#include "AcknowledgementLog.h"
#include "CrashCheck.h"
#include "ScopedEnvironment.h"
#include "TestDatabase.h"
#include "ThrowawayPostgres.h"
#include "WorkerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>

namespace {

constexpr int lineTimeoutMs = 60'000;

// Keeps at most five distinct messages, so a long run that fails the same way each time still
// gives a short report.
void noteFailure(CrashLoop::Report &report, const QString &line)
{
    // "failed K <message>": the message without the command's index.
    const QString message = line.section(u' ', 2);
    if (report.failureMessages.size() < 5 && !report.failureMessages.contains(message))
        report.failureMessages << message;
}

} // namespace

QString CrashLoop::Report::summary(const QString &killed) const
{
    QString text = QStringLiteral("%1 %2, %3 survived; %4 commands acknowledged, %5 lost; "
                                  "unacknowledged commands found written: %6, not written: %7; "
                                  "%8 rows; %9 s\n")
                       .arg(kills).arg(killed).arg(survived).arg(acknowledged).arg(lostCommands)
                       .arg(pendingWritten).arg(pendingNotWritten).arg(rows).arg(seconds, 0, 'f', 1);
    // Stays out of the summary of killWorkers(), which treats a failed command as a fault and does
    // not count it here.
    if (failedCommands > 0)
        text += QStringLiteral("commands failed by the kills: %1; views that missed a written row: %2\n")
                    .arg(failedCommands).arg(staleViews);
    for (const QString &message : failureMessages)
        text += QStringLiteral("  failure shown: %1\n").arg(message);
    for (const QString &fault : faults)
        text += QStringLiteral("FAULT: %1\n").arg(fault);
    return text;
}

// The options are moved into m_options first, so the later initializers must read m_options and
// not the parameter. This relies on m_options being declared before m_plan and m_random.
CrashLoop::CrashLoop(Options options)
    : m_options(std::move(options))
    , m_plan(m_options.seed)
    // The seed fixes the plan and the delays; where a delay lands still varies a little.
    , m_random(quint32(m_options.seed) ^ quint32(m_options.seed >> 32))
{
}

void CrashLoop::sleepRandom(int maxMs)
{
    // The delay is drawn in microseconds, and bounded() excludes its limit, hence the + 1: with
    // maxMs = 40 the result lies between 0 and 40000.
    QThread::usleep(m_random.bounded(quint32(maxMs) * 1000 + 1));
}

bool CrashLoop::checkAfterKill(Report &report, AcknowledgementLog &log, int kill)
{
    const std::optional<qint64> last = log.lastAcknowledged();
    // The log alone can lag behind. Say it ends at 11, so 12 is pending, and the check finds 12
    // written: m_applied becomes 13. If the next worker dies before it acknowledges anything, the
    // log still gives 12, and the maximum keeps 13.
    const qint64 pending = std::max(m_applied, last ? *last + 1 : 0);
    const CrashCheck::Result result = CrashCheck::check(m_plan, pending);
    // The log's count and the row number are totals and replace the previous values, while lost
    // commands add up over the checks.
    report.acknowledged = log.count();
    report.rows = result.rows;
    report.lostCommands += result.lostCommands;
    for (const QString &fault : result.faults)
        report.faults << QStringLiteral("after kill %1: %2").arg(kill).arg(fault);
    // m_applied stays where it was, and the callers end their loop.
    if (!result.ok())
        return false;
    ++(result.pendingWritten ? report.pendingWritten : report.pendingNotWritten);
    m_applied = pending + (result.pendingWritten ? 1 : 0);
    ++report.survived;
    return true;
}

CrashLoop::Report CrashLoop::killWorkers()
{
    Report report;
    QElapsedTimer clock;
    clock.start();
    AcknowledgementLog log(m_options.logPath);
    // First guess for the length of a start; replaced by the measured time whenever a worker
    // reports ready, so that the early kills keep falling within the startup.
    qint64 startupMs = 50;
    for (int kill = 1; kill <= m_options.kills; ++kill) {
        WorkerProcess worker(m_options.logPath, m_options.seed);
        QElapsedTimer started;
        started.start();
        if (!worker.start(m_applied)) {
            report.faults << QStringLiteral("the worker does not start");
            break;
        }
        // One kill in ten lands while the worker starts and opens the table.
        if (m_random.bounded(10) == 0) {
            sleepRandom(int(startupMs));
        } else {
            const QString ready = worker.nextLine(lineTimeoutMs);
            if (ready != u"ready") {
                report.faults << QStringLiteral("kill %1: the worker did not open the table: %2 (%3)")
                                     .arg(kill).arg(ready, worker.ending());
                break;
            }
            startupMs = started.elapsed();
            sleepRandom(m_options.maxDelayMs);
        }
        // Must be asked before kill(), or a worker that ended on its own would be counted as
        // killed.
        if (!worker.isRunning()) {
            report.faults << QStringLiteral("kill %1: the worker ended by itself: %2").arg(kill).arg(worker.ending());
            break;
        }
        worker.kill();
        ++report.kills;
        // Nothing else touches the file: no command may fail.
        for (const QString &line : worker.pendingLines()) {
            if (line.startsWith(u"failed"))
                report.faults << QStringLiteral("kill %1: a command failed before it: %2").arg(kill).arg(line);
        }
        if (!report.faults.isEmpty() || !checkAfterKill(report, log, kill))
            break;
    }
    report.seconds = clock.elapsed() / 1000.0;
    return report;
}

// The same worker stays alive through all rounds. After a failed command it waits for input, so
// the table stands still while checkAfterKill() reads it; go() then resumes at the index the check
// arrived at.
CrashLoop::Report CrashLoop::crashServer(ThrowawayPostgres &server)
{
    Report report;
    QElapsedTimer clock;
    clock.start();
    AcknowledgementLog log(m_options.logPath);
    WorkerProcess worker(m_options.logPath, m_options.seed);
    if (!worker.start(0) || worker.nextLine(lineTimeoutMs) != u"ready") {
        report.faults << QStringLiteral("the worker did not open the table (%1)").arg(worker.ending());
        return report;
    }
    for (int kill = 1; kill <= m_options.kills; ++kill) {
        sleepRandom(m_options.maxDelayMs);
        // These lines were written since the last go(), while the server was up. A stale view is a
        // known effect of the previous crash and is only counted; a failed command has no such
        // excuse and ends the run.
        for (const QString &line : worker.pendingLines()) {
            if (line.startsWith(u"stale"))
                ++report.staleViews;
            else if (line.startsWith(u"failed"))
                report.faults << QStringLiteral("before kill %1, with the server up: %2").arg(kill).arg(line);
        }
        if (!report.faults.isEmpty())
            break;
        try {
            server.crash();
        } catch (const std::runtime_error &error) {
            report.faults << QString::fromUtf8(error.what());
            break;
        }
        ++report.kills;
        // The worker's connection is gone: its next statement fails, and it waits.
        QString failed = worker.nextLine(lineTimeoutMs);
        // A stale line may still be queued ahead of the failure when the drain above ran before
        // the worker wrote it.
        for (; failed.startsWith(u"stale"); failed = worker.nextLine(lineTimeoutMs))
            ++report.staleViews;
        if (!failed.startsWith(u"failed")) {
            report.faults << QStringLiteral("kill %1: the worker did not report a failed command: '%2' (%3)")
                                 .arg(kill).arg(failed, worker.ending());
            break;
        }
        ++report.failedCommands;
        noteFailure(report, failed);
        if (!checkAfterKill(report, log, kill))
            break;
        // Comes only after the check has passed, because a command that is already written must
        // not be run a second time.
        worker.go(m_applied);
    }
    worker.kill();
    report.seconds = clock.elapsed() / 1000.0;
    return report;
}

CrashLoop::Report CrashLoop::onSqlite(Options options)
{
    // Must outlive the run, as the log lies in its folder and the worker uses its database.
    TestDatabase db;
    options.logPath = db.folder() + QStringLiteral("/acknowledged.log");
    return CrashLoop(options).killWorkers();
}

CrashLoop::Report CrashLoop::onPostgres(Options options, int port)
{
    ThrowawayPostgres::Options serverOptions;
    serverOptions.port = port;
    serverOptions.durable = true;
    ThrowawayPostgres server(serverOptions);
    server.start();
    // TestDatabase makes its database on the server these name.
    const ScopedEnvironment driver("KAOQIN_TEST_DRIVER", "postgresql");
    // A server folder as host selects the Unix socket in it. The locals are destroyed in reverse
    // order: the test database goes first, while the variables are still set and the server object
    // still exists.
    const ScopedEnvironment host("KAOQIN_TEST_PGHOST", QFile::encodeName(server.folder()));
    const ScopedEnvironment pgPort("KAOQIN_TEST_PGPORT", QByteArray::number(port));
    TestDatabase db;
    options.logPath = db.folder() + QStringLiteral("/acknowledged.log");
    return CrashLoop(options).crashServer(server);
}
