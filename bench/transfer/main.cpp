// Old data in, reports out, at scale: writes a Paradox table of the old program's nine
// fields (cached between runs, as pxlib writes slowly), then runs the real kaoqin-admin
// on it and prints, per store, import rows per second, export time and peak memory
// beside sqlite3 -csv (psql --csv on PostgreSQL), and report times. Not run by CTest:
//   kaoqin-transfer-bench [--rows 1000000] [--driver sqlite|postgresql|both]
//                         [--data DIR] [--pg-port 55434] [--import-only]
//                         [--history with|without|both]

#include "ChildRun.h"
#include "ParadoxFixture.h"
#include "ThrowawayPostgres.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace {

const QStringList majors{"会计", "计算机应用", "外语(英语)", "心理学", "艺体", "电子商务", "文秘", "机电"};
const QStringList surnames{"王", "陈", "刘", "周", "吴", "赵", "孙", "李", "张", "杨", "黄", "徐"};

// A year of classes: 240 students, two teachers per surname, a row in a thousand without a date.
QVariantList record(qint64 i)
{
    // The values depend on i alone, so equal row counts give equal tables. Row 999, for example,
    // is student 039 with major 39 % 8 = 7, surname 142 % 12 = 10, no date, and a class of 92
    // minutes from 17:30 to 19:02. As 240 is a multiple of 8, a student keeps the same major
    // throughout.
    const int student = int(i % 240);
    // Starts fall on the half hours from 8:00 to 17:30. With at most 180 minutes a class ends by
    // 20:30, so the end never wraps past midnight.
    const QTime start = QTime(8, 0).addSecs(int(i % 20) * 1800);
    const int minutes = 45 + int(i % 136);
    // Moves on 37 minutes per row and wraps at 24 hours, as a QTime holds less than a day: row 39
    // gives 1443 minutes, which becomes 00:03. The product is computed in 64 bits, so large row
    // numbers do not overflow.
    const QTime accumulated = QTime::fromMSecsSinceStartOfDay(int((i * 37 * 60'000) % 86'400'000));
    return {QStringLiteral("学生%1").arg(student, 3, 10, QLatin1Char('0')), majors.at(student % majors.size()),
            surnames.at(int(i / 7) % surnames.size()) + QStringLiteral("老师"),
            i % 1000 == 999 ? QVariant() : QVariant(QDate(2023, 9, 1).addDays(i % 300)), start,
            start.addSecs(minutes * 60), QTime(0, 0).addSecs(minutes * 60), accumulated, QVariant()};
}

// Returns the table for this row count, writing it only if it is not there yet. The count is part
// of the file name, so runs of different sizes keep separate tables. A change to record() does not
// renew a table already written; the file has to be deleted for that.
QString paradoxTable(const QString &folder, qint64 rows)
{
    const QString path = folder + QStringLiteral("/kq-%1.db").arg(rows);
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(folder);
    std::printf("writing %lld rows with pxlib to %s (once; pxlib rewrites its header for every record)...\n",
                static_cast<long long>(rows), qPrintable(path));
    std::fflush(stdout);
    // Written under another name first, so that an interrupted run leaves no half-filled table
    // which the check above would take for a finished one.
    const QString partial = path + QStringLiteral(".part");
    {
        ParadoxFixture table(partial, ParadoxFixture::attendanceFields());
        for (qint64 i = 0; i < rows; ++i)
            table.append(record(i));
    }
    // The fixture went out of scope just before, so its destructor has run by the time the file
    // gets its final name.
    QFile::rename(partial, path);
    return path;
}

// Ends the benchmark when a command did not succeed, as its times would mean nothing. This
// includes the -1 of a program that could not be started or was killed by a signal.
void require(const ChildRun &run, const char *what)
{
    if (run.exitCode != 0)
        throw std::runtime_error(std::string(what) + " failed");
}

double megabytes(long kilobytes)
{
    // Linux reports the peak resident size in units of 1024 bytes, so one division gives
    // megabytes.
    return kilobytes / 1024.0;
}

double fileMegabytes(const QString &path)
{
    return QFileInfo(path).size() / (1024.0 * 1024.0);
}

// Prints one line per command; the size of the output is added only when a path is given.
void printRun(const char *what, const ChildRun &run, const QString &output = {})
{
    std::printf("  %-30s %7.2f s (cpu %6.2f s)  peak %6.1f MB", what, run.seconds, run.cpuSeconds,
                megabytes(run.peakKb));
    if (!output.isEmpty())
        std::printf("  output %7.1f MB", fileMegabytes(output));
    std::printf("\n");
}

// Runs the three commands against the kq that the environment defines.
bool importOnly = false;
// The cluster folder of the PostgreSQL server measured, for its processor time.
QString serverFolder;

// Processor seconds that a PostgreSQL server used: the postmaster with the backends it has
// reaped, and the processes still running under it. The machine is shared, so wall time
// alone says little.
double serverCpuSeconds()
{
    // Empty until benchPostgres() sets it. A result of 0 makes measure() leave out the line on the
    // server.
    if (serverFolder.isEmpty())
        return 0;
    QFile pidFile(serverFolder + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    // The first line of postmaster.pid is the process id of the postmaster.
    const QByteArray postmaster = pidFile.readLine().trimmed();
    // Returns the fields of a process's stat file from the state onwards, or an empty list when it
    // cannot be read. Counted from there, 1 is the parent's id, 11 and 12 are user and system
    // time, and 13 and 14 the same for children already waited for.
    const auto fields = [](const QString &pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return QList<QByteArray>();
        const QByteArray line = stat.readAll();
        // Fields after the command name, which is in parentheses and may hold spaces.
        return line.mid(line.lastIndexOf(')') + 2).split(' ');
    };
    // The kernel counts these times in clock ticks; this is the number of ticks per second.
    const double tick = double(sysconf(_SC_CLK_TCK));
    double seconds = 0;
    const QList<QByteArray> own = fields(QString::fromLatin1(postmaster));
    // Fields 13 and 14 bring in the backends that have ended. One that still runs is not in them
    // yet and is added by the loop below, so no backend counts twice.
    if (own.size() > 14)
        seconds += (own.at(11).toDouble() + own.at(12).toDouble() + own.at(13).toDouble() + own.at(14).toDouble()) / tick;
    // Looks for the postmaster's direct children by their parent id. A process that ended after
    // the listing yields no fields and is passed over.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QList<QByteArray> child = fields(pid);
        if (child.size() > 12 && child.at(1) == postmaster)
            seconds += (child.at(11).toDouble() + child.at(12).toDouble()) / tick;
    }
    return seconds;
}

// Runs the commands one after another on the store that the caller has prepared and that the
// environment points to. The order matters: the exports and reports read the rows that the import
// wrote. The comparison program must print its csv to standard output, which is sent to a file.
void measure(const QString &admin, const QString &paradox, qint64 rows, const QString &work,
             const QString &comparison, const QStringList &comparisonArguments)
{
    const ChildRun surveyed = ChildRun::of(admin, {"import-paradox", "--dry-run", paradox});
    require(surveyed, "import-paradox --dry-run");
    printRun("import-paradox --dry-run", surveyed);
    std::printf("  %-30s %7.0f rows/s\n", "read rate", rows / surveyed.seconds);
    // The server has already used processor time for its start and for init, so only the
    // difference between two readings belongs to the import.
    const double serverBefore = serverCpuSeconds();
    const ChildRun imported = ChildRun::of(admin, {"import-paradox", paradox});
    require(imported, "import-paradox");
    const double serverCpu = serverCpuSeconds() - serverBefore;
    printRun("import-paradox", imported);
    std::printf("  %-30s %7.0f rows/s\n", "import rate", rows / imported.seconds);
    // Client and server can work at the same time, so the busier one limits the rate. With
    // 1,000,000 rows, 8 s on the server and 5 s in the client, this prints 125000.
    if (serverCpu > 0)
        std::printf("  %-30s %7.2f s; rows per second of the busier side's cpu %7.0f\n", "server cpu", serverCpu,
                    rows / std::max(serverCpu, imported.cpuSeconds));
    std::fflush(stdout);
    if (importOnly)
        return;

    const QString csv = work + QStringLiteral("/kq.csv");
    const ChildRun exported = ChildRun::of(admin, {"export", "--output", csv});
    require(exported, "export --format csv");
    printRun("export --format csv", exported, csv);

    const QString reference = work + QStringLiteral("/reference.csv");
    const ChildRun other = ChildRun::of(comparison, comparisonArguments, reference);
    require(other, "the comparison export");
    // The text behind qPrintable() is a temporary that lasts until printRun() returns, so the
    // pointer must not be kept in a variable first.
    printRun(qPrintable(QFileInfo(comparison).fileName() + QStringLiteral(" csv")), other, reference);
    // Below 1 means that kaoqin was the faster: 3 s against 2 s prints 1.50.
    std::printf("  %-30s %7.2f (kaoqin time / reference time; the target is 2 or less)\n", "csv time ratio",
                exported.seconds / other.seconds);

    const QString xlsx = work + QStringLiteral("/kq.xlsx");
    const ChildRun workbook = ChildRun::of(admin, {"export", "--format", "xlsx", "--output", xlsx});
    require(workbook, "export --format xlsx");
    printRun("export --format xlsx", workbook, xlsx);

    for (const char *by : {"student", "major", "teacher"}) {
        const ChildRun report = ChildRun::of(admin, {"report", "--by", by});
        require(report, "report");
        printRun(qPrintable(QStringLiteral("report --by %1").arg(QLatin1String(by))), report);
    }
    // The generated dates cover 300 days from 2023-09-01, and this range holds the first 153 of
    // them, so about half of the dated rows of a large table are reported.
    const ChildRun term = ChildRun::of(admin, {"report", "--from", "2023-09-01", "--to", "2024-01-31"});
    require(term, "report");
    printRun("report --from --to (a term)", term);
    const QString pdf = work + QStringLiteral("/report.pdf");
    const ChildRun drawn = ChildRun::of(admin, {"report", "--format", "pdf", "--output", pdf});
    require(drawn, "report --format pdf");
    printRun("report --format pdf", drawn, pdf);
}

// The history's triggers (and on SQLite the desk table that makes kaoqin seal), for an
// import without the history.
const QStringList historyTriggers{"kq_history_insert", "kq_history_update", "kq_history_delete"};

// Measures SQLite on a new database in a temporary folder, which is removed on return.
void benchSqlite(const QString &admin, const QString &paradox, qint64 rows, bool history)
{
    QTemporaryDir work;
    // Both variables must be set before init, since each kaoqin-admin started below inherits them
    // and finds its configuration and data through them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.path() + QStringLiteral("/data")));
    require(ChildRun::of(admin, {"init"}), "init");
    // Has to be the place where init creates the database under XDG_DATA_HOME, because sqlite3 is
    // given this path directly.
    const QString database = work.path() + QStringLiteral("/data/kaoqin/kq.sqlite");
    if (!history) {
        // Runs after init, which has to have created these objects: without IF EXISTS a missing
        // one makes sqlite3 fail and require() stop the benchmark. It also has to precede the
        // import, which would otherwise be recorded.
        QString drop = QStringLiteral("DROP TABLE kq_history_desk;");
        for (const QString &trigger : historyTriggers)
            drop += QStringLiteral(" DROP TRIGGER %1;").arg(trigger);
        require(ChildRun::of(QStringLiteral("sqlite3"), {database, drop}), "dropping the history");
    }
    std::printf("SQLite (%s), %s the history\n", qPrintable(database), history ? "with" : "without");
    measure(admin, paradox, rows, work.path(), QStringLiteral("sqlite3"),
            {"-csv", "-header", database, "SELECT * FROM kq ORDER BY rowid"});
}

// Does the same on a PostgreSQL server started for this run. The port goes as given to psql and
// init, so it has to be a definite number and not 0.
void benchPostgres(const QString &admin, const QString &paradox, qint64 rows, int port, bool history)
{
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.path() + QStringLiteral("/data")));
    ThrowawayPostgres::Options serverOptions;
    serverOptions.port = port;
    // Declared after the temporary folder, so the server is stopped before that folder is removed,
    // also when an exception passes through.
    ThrowawayPostgres server(serverOptions);
    server.start();
    // Lets serverCpuSeconds() find the postmaster.pid of this server while measure() runs.
    serverFolder = server.folder();
    const QStringList connection{"-h", "127.0.0.1", "-p", QString::number(port), "-U", "postgres"};
    // No database is named here, so psql connects to the one called like the user, postgres, which
    // a new cluster already has. The new database must exist before init connects to it.
    require(ChildRun::of(QStringLiteral("psql"), connection + QStringList{"-q", "-c", "CREATE DATABASE kaoqin_bench"}),
            "CREATE DATABASE");
    require(ChildRun::of(admin, {"init", "--postgresql", "host=127.0.0.1", QStringLiteral("port=%1").arg(port),
                                 "dbname=kaoqin_bench", "user=postgres"}),
            "init --postgresql");
    if (!history) {
        QString drop;
        // PostgreSQL wants the table in DROP TRIGGER, which SQLite does not, so the two functions
        // build their statements separately.
        for (const QString &trigger : historyTriggers)
            drop += QStringLiteral("DROP TRIGGER %1 ON kq;").arg(trigger);
        require(ChildRun::of(QStringLiteral("psql"), connection + QStringList{"-q", "-d", "kaoqin_bench", "-c", drop}),
                "dropping the history");
    }
    std::printf("PostgreSQL (127.0.0.1:%d, fsync on), %s the history\n", port, history ? "with" : "without");
    // The columns are listed instead of *, so that id sorts the rows without being written to the
    // reference csv.
    measure(admin, paradox, rows, work.path(), QStringLiteral("psql"),
            connection + QStringList{"-d", "kaoqin_bench", "--csv", "-c",
                                     "SELECT \"姓名\", \"专业\", \"授课老师\", \"日期\", \"该次上课时间\", \"该次下课时间\", "
                                     "\"本次上课共用时间\", \"累计时间\", \"状态\" FROM kq ORDER BY id"});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"rows", "Rows of the Paradox table.", "N", "1000000"});
    parser.addOption({"driver", "sqlite, postgresql or both.", "DRIVER", "both"});
    parser.addOption({"data", "Folder that keeps the Paradox tables between runs.", "DIR", KAOQIN_BENCH_DATA});
    parser.addOption({"pg-port", "Port of the throwaway PostgreSQL server.", "PORT", "55434"});
    parser.addOption({"import-only", "Measure the import alone, not the exports and reports."});
    parser.addOption({"history", "Import with the history of changes, without it, or both.", "WITH", "with"});
    parser.process(app);
    // Must be set before the first benchmark, as measure() reads this global rather than taking a
    // parameter.
    importOnly = parser.isSet("import-only");

    const qint64 rows = parser.value("rows").toLongLong();
    const QString driver = parser.value("driver");
    const QString admin = QStringLiteral(KAOQIN_ADMIN);
    try {
        // Made once before the loop, so every store imports the same file and the time to write it
        // is in none of the measurements.
        const QString paradox = paradoxTable(parser.value("data"), rows);
        std::printf("%lld rows, Paradox table %.1f MB\n", static_cast<long long>(rows), fileMegabytes(paradox));
        QList<bool> histories;
        // Each test rules out only the opposite word, so "both" passes the two of them and puts
        // the import with the history first.
        if (parser.value("history") != u"without")
            histories << true;
        if (parser.value("history") != u"with")
            histories << false;
        // With both histories and both drivers this makes four runs: SQLite and PostgreSQL with
        // the history, then the two without it. Each starts from a new database.
        for (const bool history : std::as_const(histories)) {
            if (driver == u"sqlite" || driver == u"both")
                benchSqlite(admin, paradox, rows, history);
            if (driver == u"postgresql" || driver == u"both")
                benchPostgres(admin, paradox, rows, parser.value("pg-port").toInt(), history);
        }
    } catch (const std::exception &error) {
        // A failed command ends up here through require(), and the remaining runs are dropped.
        // Unwinding has by then destroyed the server object and the temporary folder of the run
        // that failed.
        std::fprintf(stderr, "kaoqin-transfer-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
