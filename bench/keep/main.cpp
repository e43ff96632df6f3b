// Backups, restores and the move between the stores at scale: a SQLite database of
// 1,000,000 rows with 1,000,000 history entries (made once and kept), then
//  - kaoqin-admin backup beside sqlite3's .backup of the same file,
//  - a desk's register latency while idle and while a backup runs (p50, p99),
//  - restore of the backup into PostgreSQL (rows/s), the server's backup, and the way back.
// Not run by CTest:
//   kaoqin-keep-bench [--rows 1000000] [--registers 400] [--data DIR] [--pg-port 55435] [--sqlite-only]

#include "../transfer/ChildRun.h"
#include "AttendanceCommands.h"
#include "Connection.h"
#include "HistoryChain.h"
#include "SqliteFile.h"
#include "Table.h"
#include "TestDatabase.h"
#include "ThrowawayPostgres.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace {

// The program that the child runs below start; its path is fixed at build time by the KAOQIN_ADMIN
// macro.
const QString admin = QStringLiteral(KAOQIN_ADMIN);

// Turns a failed step into an exception, so that no later figure rests on it: the catch in main
// prints, for example, "init failed" and returns 1, and the temporary folders are removed as the
// stack unwinds.
void require(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + " failed");
}

// Chooses the desk that the following kaoqin-admin runs act for: the variables are set in this
// process and its children inherit them. The choice holds until the next call, so call this before
// starting a child.
void useFolder(const QString &folder)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
}

// The table with a year of classes and one history entry per row, sealed as kaoqin seals.
QString bigDatabase(const QString &dataFolder, qint64 rows)
{
    // The row count is part of the name, so runs with different --rows keep separate files:
    // 1000000 gives keep-1000000.sqlite. Being there is enough for a file to be used again, so
    // after a change to the filling below the kept file has to be deleted by hand.
    const QString path = dataFolder + QStringLiteral("/keep-%1.sqlite").arg(rows);
    if (QFileInfo::exists(path))
        return path;
    std::printf("making %lld rows with their history in %s (once)...\n", static_cast<long long>(rows), qPrintable(path));
    std::fflush(stdout);
    // Scratch folder, deleted when this function returns; the finished database must be copied out
    // of it before then.
    QTemporaryDir work;
    useFolder(work.path());
    require(ChildRun::of(admin, {"init"}).exitCode == 0, "init");
    const QString made = work.path() + QStringLiteral("/data/kaoqin/kq.sqlite");
    {
        // The braces end the query and then the connection before the file is copied below.
        const auto connection = SqliteFile::open(made, SqliteFile::Mode::ReadWrite);
        QSqlQuery query(connection->database());
        // The values repeat in cycles computed from i. For i = 21: start 1 * 1800 s after 08:00,
        // so 08:30; end 2700 s later, 09:15; accumulated 777 minutes, 12:57. The % 1440 keeps that
        // time under 24 hours. arg() replaces only %1, as the other percent signs are followed by
        // a space or a letter.
        const QString sql = QStringLiteral(
            "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i + 1 < %1) "
            "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", \"该次上课时间\", \"该次下课时间\", "
            "\"本次上课共用时间\", \"累计时间\") "
            "SELECT '学生' || (i % 240), '计算机应用', '王老师', date('2023-09-01', '+' || (i % 300) || ' days'), "
            "strftime('%H:%M:%f', '08:00:00', '+' || (i % 20) * 1800 || ' seconds'), "
            "strftime('%H:%M:%f', '08:00:00', '+' || ((i % 20) * 1800 + 2700) || ' seconds'), '00:45:00.000', "
            "strftime('%H:%M:%f', '00:00:00', '+' || ((i * 37) % 1440) || ' minutes') FROM s")
                                .arg(rows);
        require(query.exec(QStringLiteral("BEGIN")) && query.exec(sql), "filling the table");
        // Sealed after the rows are in and before COMMIT, so that the filling and its seal belong
        // to one transaction.
        HistoryChain(*connection, QStringLiteral("kq")).seal();
        require(query.exec(QStringLiteral("COMMIT")), "committing the rows");
    }
    QDir().mkpath(dataFolder);
    // Copied under another name first and renamed within the same folder, so the final name
    // appears only once the copy is complete. A copy that was cut short is therefore not taken for
    // the kept database by the check at the top.
    require(QFile::copy(made, path + QStringLiteral(".part")) && QFile::rename(path + QStringLiteral(".part"), path),
            "keeping the database");
    return path;
}

void printRun(const char *what, const ChildRun &run)
{
    std::printf("  %-34s %8.2f s (cpu %6.2f s)  peak %6.1f MB\n", what, run.seconds, run.cpuSeconds, run.peakKb / 1024.0);
    std::fflush(stdout);
}

// Sorts its own copy of the values, so the caller's list keeps its order. The index is p * size
// rounded down: of 300 values, p = 0.5 gives index 150. For p = 1.0 the index 300 is held back to
// 299, the largest value. An empty list gives 0.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

// Register latencies in ms: n while idle, then as many as fit while a backup runs (at
// least n): once as a person runs it, once as the daily timer does (Nice=10, idle I/O).
void deskLatency(int n, const QString &backupFolder)
{
    auto table = openAttendanceTable();
    const auto registerOnce = [&] {
        QElapsedTimer timer;
        timer.start();
        AttendanceCommands::registerEntry(*table, QStringLiteral("前台"), QStringLiteral("会计"), QStringLiteral("王老师"));
        return timer.nsecsElapsed() / 1e6;
    };
    // Idle registers keep the pace of those during a backup, one each 5 ms: a register
    // after a pause is slower than one straight after another.
    QList<double> idle;
    for (int i = 0; i < n; ++i) {
        idle << registerOnce();
        QThread::msleep(5);
    }
    const auto during = [&](const char *how, const QString &program, const QStringList &arguments) {
        QList<double> latencies;
        QMap<int, QList<double>> halfSeconds; // by when they began: the copy comes first, then its check
        QList<std::pair<double, double>> slow; // a register's start after the backup's, and its time
        QProcess backup;
        QElapsedTimer sinceStart;
        sinceStart.start();
        backup.start(program, arguments + QStringList{admin, "backup", "--to", backupFolder});
        require(backup.waitForStarted(), "starting the backup");
        while (backup.state() != QProcess::NotRunning) {
            const double at = sinceStart.nsecsElapsed() / 1e6;
            latencies << registerOnce();
            halfSeconds[int(at / 500)] << latencies.last();
            if (latencies.last() > 10 * percentile(idle, 0.99))
                slow.append({at, latencies.last()});
            backup.waitForFinished(5);
        }
        for (auto half = halfSeconds.cbegin(); half != halfSeconds.cend(); ++half)
            std::printf("    begun %5d ms after the backup: %3lld registers, p50 %6.2f ms p99 %6.2f ms max %6.2f ms\n",
                        half.key() * 500, static_cast<long long>(half.value().size()), percentile(half.value(), 0.5),
                        percentile(half.value(), 0.99), percentile(half.value(), 1.0));
        for (const auto &[at, took] : std::as_const(slow))
            std::printf("  %-34s %6.2f ms, begun %6.0f ms after the backup\n", "a slow register", took, at);
        require(backup.exitCode() == 0, "the backup during registers");
        std::printf("  %-34s idle p50 %6.2f ms p99 %6.2f ms (%lld registers); during a backup %s p50 %6.2f ms "
                    "p99 %6.2f ms (%lld registers); p99 ratio %.2f\n",
                    "desk register latency", percentile(idle, 0.5), percentile(idle, 0.99),
                    static_cast<long long>(idle.size()), how, percentile(latencies, 0.5), percentile(latencies, 0.99),
                    static_cast<long long>(latencies.size()),
                    percentile(latencies, 0.99) / std::max(percentile(idle, 0.99), 1e-9));
        std::fflush(stdout);
    };
    during("run by hand", QStringLiteral("env"), {});
    during("run as the timer runs it", QStringLiteral("nice"), {"-n", "10", "ionice", "-c", "3"});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"rows", "Rows (and history entries) of the database.", "N", "1000000"});
    parser.addOption({"registers", "Registers measured while idle, one each 5 ms.", "N", "400"});
    parser.addOption({"data", "Folder that keeps the database between runs.", "DIR", KAOQIN_BENCH_DATA});
    parser.addOption({"pg-port", "Port of the throwaway PostgreSQL server.", "PORT", "55435"});
    parser.addOption({"sqlite-only", "Measure the backup of SQLite alone, without a PostgreSQL server."});
    parser.process(app);
    const qint64 rows = parser.value("rows").toLongLong();
    try {
        const QString cached = bigDatabase(parser.value("data"), rows);
        QTemporaryDir work(QDir::tempPath() + QStringLiteral("/kaoqin-keep-bench-XXXXXX"));
        useFolder(work.path());
        const QString database = work.path() + QStringLiteral("/data/kaoqin/kq.sqlite");
        QDir().mkpath(QFileInfo(database).path());
        require(QFile::copy(cached, database), "copying the database");
        QDir().mkpath(work.path() + QStringLiteral("/config/kaoqin"));
        {
            QFile ini(work.path() + QStringLiteral("/config/kaoqin/databases.ini"));
            require(ini.open(QIODevice::WriteOnly), "writing databases.ini");
            ini.write(QStringLiteral("[kq]\ndriver=sqlite\ndatabase=%1\n").arg(database).toUtf8());
        }
        // A database kept from an earlier version gets what this one adds.
        require(ChildRun::of(admin, {"upgrade"}).exitCode == 0, "upgrade");
        std::printf("SQLite: %lld rows, %lld history entries, %.0f MB\n", static_cast<long long>(rows),
                    static_cast<long long>(rows), QFileInfo(database).size() / 1048576.0);

        const QString reference = work.path() + QStringLiteral("/sqlite3-backup.sqlite");
        // Each copy starts with nothing of the others' left to write: on ext4 a flush of the
        // copy also writes what other files left in the page cache.
        ::sync();
        const ChildRun shell = ChildRun::of(QStringLiteral("sqlite3"), {database, QStringLiteral(".backup %1").arg(reference)});
        require(shell.exitCode == 0, "sqlite3 .backup");
        printRun("sqlite3 .backup", shell);
        const QString backups = work.path() + QStringLiteral("/backups");
        qputenv("QT_LOGGING_RULES", "kaoqin.keep.info=true");
        ::sync();
        const ChildRun backup = ChildRun::of(admin, {"backup", "--to", backups});
        qunsetenv("QT_LOGGING_RULES");
        require(backup.exitCode == 0, "kaoqin-admin backup");
        printRun("kaoqin-admin backup", backup);
        std::printf("  %-34s %8.2f (the goal is 2 or less; the backup also checks its copy)\n", "backup / sqlite3 .backup",
                    backup.seconds / shell.seconds);
        QFile::remove(reference);
        // The file system frees (and on a discard mount, trims) the removed copy at its next
        // commit; that commit is the bench's own doing, not the backup's, so it is waited for.
        ::sync();
        deskLatency(parser.value("registers").toInt(), backups);
        const QString file = QDir(backups).filePath(QDir(backups).entryList({"kq-*.sqlite"}, QDir::Files, QDir::Name).first());
        if (parser.isSet("sqlite-only"))
            return 0;

        ThrowawayPostgres::Options options;
        options.port = parser.value("pg-port").toInt();
        ThrowawayPostgres server(options);
        server.start();
        const QStringList psql{"-h", "127.0.0.1", "-p", QString::number(options.port), "-U", "postgres"};
        require(ChildRun::of(QStringLiteral("psql"), psql + QStringList{"-q", "-c", "CREATE DATABASE kaoqin_bench"}).exitCode == 0,
                "CREATE DATABASE");
        QTemporaryDir serverDesk;
        useFolder(serverDesk.path());
        require(ChildRun::of(admin, {"init", "--postgresql", "host=127.0.0.1", QStringLiteral("port=%1").arg(options.port),
                                     "dbname=kaoqin_bench", "user=postgres"})
                        .exitCode == 0,
                "init --postgresql");
        std::printf("PostgreSQL (127.0.0.1:%d)\n", options.port);
        const ChildRun restored = ChildRun::of(admin, {"restore", file});
        require(restored.exitCode == 0, "restore into PostgreSQL");
        printRun("restore into PostgreSQL", restored);
        std::printf("  %-34s %8.0f rows/s (each with its entry; the goal is 100,000 or more)\n", "restore rate",
                    rows / restored.seconds);
        const ChildRun checked = ChildRun::of(admin, {"check"});
        require(checked.exitCode == 0, "check on PostgreSQL");
        printRun("check on PostgreSQL", checked);
        const QString serverBackups = serverDesk.path() + QStringLiteral("/backups");
        const ChildRun serverBackup = ChildRun::of(admin, {"backup", "--to", serverBackups});
        require(serverBackup.exitCode == 0, "backup of PostgreSQL");
        printRun("backup of PostgreSQL", serverBackup);

        QTemporaryDir home;
        useFolder(home.path());
        require(ChildRun::of(admin, {"init"}).exitCode == 0, "init");
        const QString fromServer =
            QDir(serverBackups).filePath(QDir(serverBackups).entryList({"kq-*.sqlite"}, QDir::Files).first());
        const ChildRun back = ChildRun::of(admin, {"restore", fromServer});
        require(back.exitCode == 0, "restore into SQLite");
        printRun("restore into SQLite", back);
        std::printf("  %-34s %8.0f rows/s\n", "restore rate", rows / back.seconds);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kaoqin-keep-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
