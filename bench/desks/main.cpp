// A hundred desks on one PostgreSQL server, simulated in one process with the real data
// layer (Table, its change watch, the history) and no widgets. On a throwaway server on
// 127.0.0.1 with the table, its history and its change notices:
//   1. all desks idle: statements a minute from each, server connections;
//   2. 20 desks register, stamp and total at a front desk's busiest pace while 80 follow:
//      command latency p50/p99, the delay until a register shows on every desk, boxes;
//   3. an import of 10^5 rows in one transaction of 10,000-row statements: the delay
//      until every desk counts them, connections at the peak, boxes.
// Then the server's CPU time and memory, and the desks' memory. A box is what the window
// would show: a command that failed, or a count reported as failed. Not run by CTest:
//   kaoqin-desks-bench [--desks 100] [--active 20] [--rows 50000] [--idle 60] [--busy 60] [--import 100000]
// With --replication N, instead: N registers on a primary alone and with a synchronous standby.

#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "PostgresChangeTrigger.h"
#include "PostgresEngine.h"
#include "StatementLog.h"
#include "Table.h"
#include "ThrowawayPostgres.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The name goes unquoted into CREATE DATABASE, which folds it to lower case, but is compared as it
// stands with datname; it has to stay in lower case for both to agree.
const QString database = QStringLiteral("kaoqin_desks_bench");
// A change not shown on every desk by then counts as lost.
constexpr int giveUpMs = 30'000;

// Flushed line by line, so that each phase's result shows at once even when stdout is a pipe or a
// file.
void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Waits in a nested event loop instead of sleeping: the desks, the busy timers and the monitor all
// live on this thread and act only while a loop runs. A handler still at work when the time is up
// makes the wait longer than ms.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Picks a measured value by rank, without interpolation; the list is a copy because it gets
// sorted. Of 4 values, p = 0.5 gives index 2, the third smallest. p = 1.0 gives index 4, which the
// min brings back to 3, the maximum. An empty list gives 0.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size())))];
}

// Processor seconds and proportional memory (kB) of the server's processes.
struct ServerUse
{
    // Seconds since each process started, so only the difference of two samples says what a phase
    // cost.
    double cpu = 0;
    qint64 pssKb = 0;
    int processes = 0;
};

// Sums up the postmaster and its direct children, which is where PostgreSQL's backends and
// background workers are. It covers the processes alive at the moment of the call.
ServerUse serverUse(pid_t postmaster)
{
    ServerUse use;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        // A process can end between the listing and this open; it is then passed over.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The name in parentheses may hold spaces, so splitting starts after it. A failed read
        // leaves a single empty field, and the size test below comes before any index is used.
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
        // After the name: state, ppid, ... utime (12th), stime (13th) counted from state.
        if (fields.size() < 13 || (pid != postmaster && fields[1].toInt() != postmaster))
            continue;
        // Clock ticks to seconds: with 100 ticks a second, 250 in user mode and 50 in the kernel
        // add 3 s.
        use.cpu += double(fields[11].toLongLong() + fields[12].toLongLong()) / tick;
        ++use.processes;
        // Pss divides each shared page among the processes that map it, so the sum counts the
        // server's shared buffers once; adding up resident sizes would count them again for every
        // backend. A process whose file can't be read is still in the process count, with no
        // memory.
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (rollup.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : rollup.readAll().split('\n')) {
                // The colon keeps out the longer keys such as Pss_Anon, which are parts of the
                // same total.
                if (line.startsWith("Pss:"))
                    use.pssKb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
            }
        }
    }
    return use;
}

// Covers the whole bench process, all desks together. Callers subtract a value taken before the
// desks exist and divide by their number. 0 if the figure can't be read.
qint64 ownRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Keeps the averages over 1, 5 and 15 minutes and drops the two fields after them.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QString();
}

// Server connections to the bench's database, sampled on a connection of its own.
class ConnectionCount
{
public:
    ConnectionCount(const ThrowawayPostgres &server)
        : m_db(QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("monitor")))
    {
        // libpq takes a host that begins with a slash as the directory of a Unix socket, so the
        // monitor needs no TCP connection.
        m_db.setHostName(server.folder());
        m_db.setPort(server.port());
        m_db.setUserName(QStringLiteral("postgres"));
        // Connected to another database than the desks, so that the count by datname leaves the
        // monitor itself out.
        m_db.setDatabaseName(QStringLiteral("postgres"));
        if (!m_db.open())
            throw std::runtime_error("cannot open the monitor's connection");
        // Samples are taken only while an event loop runs, so a peak inside a blocking call, or
        // one shorter than the 100 ms between samples, can go unseen. The lambda holds this: the
        // object must stay where it was built.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_peak = std::max(m_peak, now()); });
        m_timer.start(100);
    }
    int now()
    {
        // A query without a result gives -1, which can't raise a peak that starts at 0.
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1'").arg(database));
        return query.next() ? query.value(0).toInt() : -1;
    }
    // Reading the peak also starts the next one, so each phase reports its own. Without a sample
    // since the last call it is 0.
    int takePeak() { return std::exchange(m_peak, 0); }
    // The monitor's own statements stay out of the server's log meanwhile.
    void pause() { m_timer.stop(); }
    void resume() { m_timer.start(100); }

private:
    QSqlDatabase m_db;
    QTimer m_timer;
    int m_peak = 0;
};

struct Desk
{
    std::unique_ptr<Table> table;
    int step = 0; // register, class start, class end, total
};

// The desks and what is measured on them. Commands run synchronously from timers in busy(); a
// successful register goes into m_pending, and look() ticks it off desk by desk as the tables
// announce others' changes. Everything happens on one thread, so no member needs a lock. The
// handlers hold this and a desk's index, so neither the object nor the order of m_desks may change
// after construction.
class DeskBench
{
public:
    DeskBench(int desks, int active)
        : m_active(active)
    {
        for (int i = 0; i < desks; ++i) {
            auto desk = std::make_unique<Desk>();
            desk->table.reset(AttendanceTable::create());
            desk->table->open();
            desk->table->followOthers();
            desk->table->startCount(); // as the grid does after its first paint
            // A count fails outside any command, so no exception reaches command() and the box has
            // to be counted here.
            QObject::connect(desk->table.get(), &Table::countFailed, [this](const QString &message) {
                ++m_boxes;
                say(QStringLiteral("  box: ") + message);
            });
            // The signal may come before this desk is in m_desks: look() returns first thing while
            // m_pending is empty, and it is empty until busy() runs.
            QObject::connect(desk->table.get(), &Table::othersChangesShown, [this, i] { look(i); });
            m_desks.push_back(std::move(desk));
        }
    }

    int boxes() const { return m_boxes; }

    // The desks busy for seconds; the others follow.
    void busy(int seconds)
    {
        // Owns the timers for the length of the run. Their handlers keep a raw pointer, which
        // stays valid as the vector grows because only the unique_ptr moves.
        std::vector<std::unique_ptr<QTimer>> timers;
        for (int i = 0; i < m_active; ++i) {
            auto timer = std::make_unique<QTimer>();
            // Started again only after the command returns, so commands of one desk never pile up:
            // with a command of 50 ms and a draw of 3,000 ms, the next one is due 3,050 ms after
            // the last began.
            timer->setSingleShot(true);
            QTimer *raw = timer.get();
            QObject::connect(raw, &QTimer::timeout, [this, i, raw] {
                command(i);
                // A front desk at its busiest: a command every 2 to 4 s.
                raw->start(int(QRandomGenerator::global()->bounded(2000, 4000)));
            });
            // Random first starts over 3 s keep the desks from working in step.
            timer->start(int(QRandomGenerator::global()->bounded(0, 3000)));
            timers.push_back(std::move(timer));
        }
        idle(seconds * 1000);
        // Destroying the timers stops new commands before the last wait, which then only delivers
        // what is under way.
        timers.clear();
        idle(3000); // the last changes arrive
        // look() removes a register once all other desks have it, so what is left here was not
        // seen everywhere. Of 100 desks, 99 have to show it: one seen on 98 adds 1 to m_lost.
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            m_lost += it->shownOn.size() < qsizetype(m_desks.size() - 1);
        // Also makes look() return at once during the import, when no register is being waited
        // for.
        m_pending.clear();
    }

    void sayBusy() const
    {
        // The latencies include commands that failed. A list without values prints as 0.
        say(QStringLiteral("  commands: %1, latency p50 %2 ms, p99 %3 ms, max %4 ms")
                .arg(m_latency.size())
                .arg(percentile(m_latency, 0.5), 0, 'f', 1)
                .arg(percentile(m_latency, 0.99), 0, 'f', 1)
                .arg(percentile(m_latency, 1.0), 0, 'f', 1));
        // The delays until every desk shows a register come from the completed ones only; the lost
        // ones are in their own count and don't lengthen the p99.
        say(QStringLiteral("  a register shown on every other desk: p50 %1 ms, p99 %2 ms (%3 registers, %4 not on "
                           "every desk within the run); on one desk: p50 %5 ms, p99 %6 ms")
                .arg(percentile(m_everyDesk, 0.5), 0, 'f', 1)
                .arg(percentile(m_everyDesk, 0.99), 0, 'f', 1)
                .arg(m_everyDesk.size())
                .arg(m_lost)
                .arg(percentile(m_oneDesk, 0.5), 0, 'f', 1)
                .arg(percentile(m_oneDesk, 0.99), 0, 'f', 1));
    }

    // Every desk shows rows; ms until the last one does, or -1.
    qint64 untilEveryDeskShows(qint64 rows, int limitMs)
    {
        // Time runs from this call, so the caller has to make it right after the commit.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limitMs) {
            // The test is for equality: a desk with one row too many keeps the wait going just as
            // one with a row too few.
            const bool all = std::all_of(m_desks.begin(), m_desks.end(),
                                         [rows](const auto &desk) { return desk->table->rowCount() == rows; });
            if (all)
                return clock.elapsed();
            // The tables take in changes only during this wait, which also sets the resolution: a
            // result can be about 20 ms late.
            idle(20);
        }
        return -1;
    }
    qint64 exactCounts() const
    {
        // run() polls this until it equals the number of desks.
        return std::count_if(m_desks.begin(), m_desks.end(), [](const auto &desk) { return desk->table->isCountExact(); });
    }

private:
    // A register that some other desk doesn't show yet, kept under its name. The clock starts when
    // the command has returned, so the delay leaves out the command's own time. The desk that gave
    // it, by, doesn't count among those that have to show it.
    struct Pending
    {
        QElapsedTimer since;
        QSet<int> shownOn;
        int by = 0;
    };

    // One step of the desk's cycle, timed whether it succeeds or fails. A name left over at the
    // end means a register to wait for; the other steps leave it empty.
    void command(int i)
    {
        Desk &desk = *m_desks[size_t(i)];
        QElapsedTimer clock;
        clock.start();
        QString name;
        try {
            switch (desk.step) {
            case 0:
                // The counter is shared by all desks: the 1,001st register, given by desk 7, is
                // D7-1. The D sets these rows apart from the first rows and the imported ones when
                // run() looks for wrong totals.
                name = QStringLiteral("D%1-%2").arg(i).arg(++m_registers % 1000);
                AttendanceCommands::registerEntry(*desk.table, name, QStringLiteral("会计"), QStringLiteral("王老师"));
                // A new entry has no accumulated time: the operator types one in the unlocked
                // grid before its first total, which would fail otherwise.
                desk.table->edit();
                // With the C locale the text is read the same way whatever the machine's settings.
                // This edit is part of the register's measured latency.
                desk.table->setFieldText(AttendanceTable::accumulated, QStringLiteral("00:00:00"), QLocale::c());
                desk.table->post(ChangeKind::Edit);
                break;
            case 1:
                // From 8:00 to 9:30 makes 1 h 30 min on top of 00:00:00, so a row totalled once
                // holds 01:30:00, the limit run() checks against.
                AttendanceCommands::stampTime(*desk.table, AttendanceTable::classStart, QTime(8, 0), QLocale::c());
                break;
            case 2:
                AttendanceCommands::stampTime(*desk.table, AttendanceTable::classEnd, QTime(9, 30), QLocale::c());
                break;
            default:
                AttendanceCommands::totalTime(*desk.table);
                break;
            }
        } catch (const KaoqinError &error) {
            ++m_boxes;
            say(QStringLiteral("  box: ") + error.message());
            // A register that failed will show on no desk; waiting for it would count it as lost
            // as well as a box.
            name.clear();
        }
        m_latency << double(clock.nsecsElapsed()) / 1e6;
        // The cycle goes on after a failure too, so one box doesn't hold the desk at the same
        // step.
        desk.step = (desk.step + 1) % 4;
        if (!name.isEmpty()) {
            // Entered only after the command, before control goes back to the event loop.
            Pending pending;
            pending.since.start();
            pending.by = i;
            m_pending.insert(name, pending);
        }
    }

    // A desk showed others' changes: the registers it now holds, as a grid at the end paints them.
    void look(int i)
    {
        // Spares reading rows when nothing is waited for.
        if (m_pending.isEmpty())
            return;
        Table &table = *m_desks[size_t(i)]->table;
        const qint64 count = table.rowCount();
        // Registers are looked for among the last 20 rows: with 50,120 rows, positions 50,100 to
        // 50,119; with 5 rows, all of them. One pushed further up before this desk looks is not
        // found.
        for (qint64 pos = std::max<qint64>(0, count - 20); pos < count; ++pos) {
            QString name;
            try {
                name = table.value(pos, 0).toString();
            } catch (const KaoqinError &) {
                continue; // a grid paints nothing there
            }
            // Passes over rows that aren't waited for, the desk's own registers, and those it has
            // already shown, since the same rows are read again at each change.
            const auto it = m_pending.find(name);
            if (it == m_pending.end() || it->by == i || it->shownOn.contains(i))
                continue;
            // Noted once per desk and register, so with 100 desks a register gives up to 99 values
            // in m_oneDesk and at most one in m_everyDesk.
            it->shownOn.insert(i);
            m_oneDesk << double(it->since.nsecsElapsed()) / 1e6;
            if (it->shownOn.size() == qsizetype(m_desks.size() - 1)) {
                m_everyDesk << double(it->since.nsecsElapsed()) / 1e6;
                // Ends the wait for this register; the iterator is invalid from here on.
                m_pending.erase(it);
            }
        }
    }

    // The position is the desk's identity: it is in the registers' names, in by and in shownOn.
    // The first m_active desks give commands.
    std::vector<std::unique_ptr<Desk>> m_desks;
    int m_active;
    // Never set back, so the reports say "boxes so far".
    int m_boxes = 0;
    // Counts attempts, including registers that failed.
    int m_registers = 0;
    int m_lost = 0;
    QList<double> m_latency;
    QList<double> m_everyDesk;
    QList<double> m_oneDesk;
    QHash<QString, Pending> m_pending;
};

// [kq] names the server's bench database.
void writeAlias(const ThrowawayPostgres &server)
{
    // main() has pointed XDG_CONFIG_HOME at a temporary folder by now; without that, this would
    // overwrite the user's own databases.ini.
    const QString folder = QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/kaoqin");
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("/databases.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write databases.ini");
    ini.write(QStringLiteral("[kq]\ndriver=postgresql\nhost=127.0.0.1\nport=%1\ndbname=%2\nuser=postgres\nsslmode=disable\n")
                  .arg(server.port())
                  .arg(database)
                  .toUtf8());
}

// The first line of postmaster.pid is the process id of the server's parent process. 0 if the file
// can't be opened.
pid_t postmasterOf(const ThrowawayPostgres &server)
{
    QFile file(server.folder() + QStringLiteral("/data/postmaster.pid"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toInt() : 0;
}

void run(int desks, int active, qint64 rows, int idleSeconds, int busySeconds, qint64 imported)
{
    ThrowawayPostgres::Options options;
    // The idle figures come from counting statements in the server's log.
    options.logStatements = true;
    // Room for one connection per desk and 20 more for the monitor, the setup and the counts: 120
    // for 100 desks.
    options.maxConnections = desks + 20;
    // Declared before the monitor and the desks, so it is destroyed after them and they close
    // their connections to a running server.
    ThrowawayPostgres server(options);
    server.start();
    server.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
    server.exec(database, PostgresEngine(database).createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
    // Filled before the history and the change notices are installed, so this bulk insert runs
    // without either.
    server.exec(database, QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") "
                                         "SELECT '学生' || i, '会计', '王老师' FROM generate_series(1, %1) AS i")
                              .arg(rows));
    writeAlias(server);
    {
        // Needs the alias written just above. The scope gives the setup's connection back before
        // connections are counted.
        const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
        HistorySchema(*connection, QStringLiteral("kq"), AttendanceTable::fields()).install();
        PostgresChangeTrigger(*connection, QStringLiteral("kq")).install();
    }
    const pid_t postmaster = postmasterOf(server);
    ConnectionCount connections(server);
    // The state before any desk exists, for the server's memory and CPU time in the last line.
    const ServerUse serverBefore = serverUse(postmaster);
    const qint64 rssBefore = ownRssKb();
    say(QStringLiteral("%1 desks (%2 busy) on %3 rows; load average %4").arg(desks).arg(active).arg(rows).arg(loadAverage()));

    QElapsedTimer clock;
    clock.start();
    DeskBench bench(desks, active);
    say(QStringLiteral("opened in %1 ms; desk memory %2 kB each")
            .arg(clock.elapsed())
            .arg((ownRssKb() - rssBefore) / desks));
    // Gives up after 120 s; the time printed is then about 120,000 ms although some counts are
    // still missing.
    const qint64 counted = [&] {
        QElapsedTimer wait;
        wait.start();
        while (bench.exactCounts() < desks && wait.elapsed() < 120'000)
            idle(50);
        return wait.elapsed();
    }();
    say(QStringLiteral("every desk's exact count in after %1 ms more (at most %2 counting at once); connections at the "
                       "peak %3")
            .arg(counted)
            .arg(PostgresEngine::countPlaces)
            .arg(connections.takePeak()));
    connections.takePeak();

    // 1. Idle.
    idle(2000);
    // The 2 s before this let the desks come to rest, so that the log mark falls after their
    // start.
    const StatementLog log(server.logPath());
    const int openPeak = connections.takePeak();
    // Stopped before the mark and resumed after the count: at ten samples a second, the monitor's
    // statements would swamp those of the desks.
    connections.pause();
    qint64 mark = log.mark();
    const ServerUse idleStart = serverUse(postmaster);
    idle(idleSeconds * 1000);
    const ServerUse idleEnd = serverUse(postmaster);
    const int idleStatements = log.countSince(mark);
    connections.resume();
    // 200 statements in 60 s from 100 desks are 200 * 60 / 60 / 100 = 2.00 a minute each.
    say(QStringLiteral("1. idle %1 s: %2 statements a minute per desk; connections %3 (peak %4); server CPU %5 s")
            .arg(idleSeconds)
            .arg(double(idleStatements) * 60.0 / idleSeconds / desks, 0, 'f', 2)
            .arg(connections.now())
            .arg(openPeak)
            .arg(idleEnd.cpu - idleStart.cpu, 0, 'f', 2));

    // 2. Busy.
    const ServerUse busyStart = serverUse(postmaster);
    bench.busy(busySeconds);
    const ServerUse busyEnd = serverUse(postmaster);
    say(QStringLiteral("2. %1 desks busy for %2 s, %3 following; load average %4").arg(active).arg(busySeconds).arg(desks - active).arg(loadAverage()));
    bench.sayBusy();
    // busy() runs 3 s longer than asked, hence the + 3: 12.6 s of CPU time in a run of 60 s is
    // 12.6 / 63, or 20 % of a core.
    say(QStringLiteral("  connections at the peak %1; server CPU %2 s (%3 % of one core); boxes so far %4")
            .arg(connections.takePeak())
            .arg(busyEnd.cpu - busyStart.cpu, 0, 'f', 2)
            .arg((busyEnd.cpu - busyStart.cpu) * 100.0 / (busySeconds + 3), 0, 'f', 1)
            .arg(bench.boxes()));
    // Every register is totalled once at most: a time added twice is a command on another desk's row.
    say(QStringLiteral("  rows totalled more than once: %1")
            .arg(server.exec(database, QStringLiteral("SELECT count(*) FROM kq WHERE \"姓名\" LIKE 'D%' AND "
                                                      "\"累计时间\" > '01:30:00'")).toLongLong()));

    // 3. The import.
    const qint64 before = server.exec(database, QStringLiteral("SELECT count(*) FROM kq")).toLongLong();
    const ServerUse importStart = serverUse(postmaster);
    QElapsedTimer importClock;
    importClock.start();
    QStringList statements{QStringLiteral("BEGIN")};
    // The last statement takes what is left: 25,000 rows go in as 1 to 10,000, 10,001 to 20,000
    // and 20,001 to 25,000.
    for (qint64 done = 0; done < imported; done += 10'000)
        statements << QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") SELECT 'I' || i, '会计', '王老师' "
                                     "FROM generate_series(%1, %2) AS i")
                          .arg(done + 1)
                          .arg(std::min(imported, done + 10'000));
    statements << QStringLiteral("COMMIT");
    server.exec(database, statements.join(QStringLiteral("; ")));
    const qint64 committed = importClock.elapsed();
    // Called right after the commit returns, so that its clock measures from there. It is -1, and
    // printed so, if a desk doesn't get there in time.
    const qint64 shown = bench.untilEveryDeskShows(before + imported, giveUpMs);
    idle(6000); // counts spread over 5 s would come now
    const ServerUse importEnd = serverUse(postmaster);
    say(QStringLiteral("3. import of %1 rows: committed in %2 ms; every desk shows %3 rows %4 ms after the commit; "
                       "connections at the peak %5; server CPU %6 s; boxes so far %7")
            .arg(imported)
            .arg(committed)
            .arg(before + imported)
            .arg(shown)
            .arg(connections.takePeak())
            .arg(importEnd.cpu - importStart.cpu, 0, 'f', 2)
            .arg(bench.boxes()));
    // As in the idle phase, the monitor stops before the mark so that only the desks' statements
    // count.
    connections.pause();
    mark = log.mark();
    idle(10'000);
    say(QStringLiteral("  after the import, 10 s idle: %1 statements from the %2 desks")
            .arg(log.countSince(mark))
            .arg(desks));
    // Taken while the desks are still open, so their backends are part of the memory.
    const ServerUse end = serverUse(postmaster);
    say(QStringLiteral("server: %1 processes, %2 MB proportional memory (%3 MB before the desks), CPU %4 s in all; "
                       "desk memory %5 kB each; load average %6")
            .arg(end.processes)
            .arg(double(end.pssKb) / 1024, 0, 'f', 1)
            .arg(double(serverBefore.pssKb) / 1024, 0, 'f', 1)
            .arg(end.cpu - serverBefore.cpu, 0, 'f', 2)
            .arg((ownRssKb() - rssBefore) / desks)
            .arg(loadAverage()));
}

// What a synchronous standby costs a register: one desk registers on a durable primary
// alone, then with a synchronous standby on the same machine.
void replicationCost(int registers)
{
    // The report calls this setup "fsync on": a register's time includes the wait for the disk,
    // without which the standby's share would look larger.
    ThrowawayPostgres::Options options;
    options.durable = true;
    ThrowawayPostgres primary(options);
    primary.start();
    primary.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
    primary.exec(database, PostgresEngine(database).createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
    // Names the primary only, so both rounds register there.
    writeAlias(primary);
    {
        const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
        HistorySchema(*connection, QStringLiteral("kq"), AttendanceTable::fields()).install();
    }
    // Opens a new desk for each round, so neither round starts with the other's connection or rows
    // in memory. The first register is left out of the times, as it also pays for what a new
    // connection does once. A register that fails ends the whole measurement.
    const auto measure = [registers] {
        std::unique_ptr<Table> desk(AttendanceTable::create());
        desk->open();
        AttendanceCommands::registerEntry(*desk, QStringLiteral("预热"), QStringLiteral("会计"), QStringLiteral("王老师"));
        QList<double> ms;
        for (int i = 0; i < registers; ++i) {
            QElapsedTimer clock;
            clock.start();
            AttendanceCommands::registerEntry(*desk, QStringLiteral("R%1").arg(i), QStringLiteral("会计"),
                                              QStringLiteral("王老师"));
            ms << double(clock.nsecsElapsed()) / 1e6;
        }
        return ms;
    };
    const QList<double> alone = measure();
    // Started only after the first round, which has to run without it, and destroyed before the
    // primary it follows.
    ThrowawayPostgres standby(ThrowawayPostgres::Options{});
    standby.startAsStandbyOf(primary);
    const QList<double> synchronous = measure();
    say(QStringLiteral("a register (fsync on), %1 each, load average %2: primary alone p50 %3 ms p99 %4 ms; with a "
                       "synchronous standby on the same machine p50 %5 ms p99 %6 ms")
            .arg(registers)
            .arg(loadAverage())
            .arg(percentile(alone, 0.5), 0, 'f', 2)
            .arg(percentile(alone, 0.99), 0, 'f', 2)
            .arg(percentile(synchronous, 0.5), 0, 'f', 2)
            .arg(percentile(synchronous, 0.99), 0, 'f', 2));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption desksOption(QStringLiteral("desks"), QStringLiteral("Desks in all"), QStringLiteral("n"),
                                         QStringLiteral("100"));
    const QCommandLineOption activeOption(QStringLiteral("active"), QStringLiteral("Desks that give commands"),
                                          QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows in the table at the start"),
                                        QStringLiteral("n"), QStringLiteral("50000"));
    const QCommandLineOption idleOption(QStringLiteral("idle"), QStringLiteral("Seconds all desks are left alone"),
                                        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption busyOption(QStringLiteral("busy"), QStringLiteral("Seconds the busy desks work"),
                                        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption importOption(QStringLiteral("import"), QStringLiteral("Rows imported at the end"),
                                          QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption replicationOption(QStringLiteral("replication"),
                                               QStringLiteral("Only the cost of a synchronous standby to n registers"),
                                               QStringLiteral("n"));
    parser.addOptions({desksOption, activeOption, rowsOption, idleOption, busyOption, importOption, replicationOption});
    parser.process(app);
    // Text that isn't a number reads as 0 and becomes the lower limit. Two desks are the least
    // with which a register can show on another.
    const int desks = std::clamp(parser.value(desksOption).toInt(), 2, 500);
    // Leaves at least one desk that only follows: --desks 10 with --active 20 gives 9 busy ones.
    const int active = std::clamp(parser.value(activeOption).toInt(), 1, desks - 1);
    const qint64 rows = std::clamp<qint64>(parser.value(rowsOption).toLongLong(), 1, 10'000'000);
    // At least 1, since the idle report divides by it.
    const int idleSeconds = std::clamp(parser.value(idleOption).toInt(), 1, 3600);
    const int busySeconds = std::clamp(parser.value(busyOption).toInt(), 1, 3600);
    const qint64 imported = std::clamp<qint64>(parser.value(importOption).toLongLong(), 1, 10'000'000);
    try {
        // Lives as long as the try block, so the folder is removed after the server and the desks
        // are gone, also when an exception ends the run.
        QTemporaryDir folder;
        // Set before anything reads the configuration, so the bench works on folders of its own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path() + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path() + QStringLiteral("/data")));
        if (parser.isSet(replicationOption))
            replicationCost(std::clamp(parser.value(replicationOption).toInt(), 1, 100'000));
        else
            run(desks, active, rows, idleSeconds, busySeconds, imported);
    } catch (const KaoqinError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
