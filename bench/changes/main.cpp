// Desks that show each other's work. Desk A registers a row or stamps the last one;
// desk B, which follows the others (Table::followOthers), gets no input. Measured: the
// time from A's commit returning to B's view holding the new values (B's rows at the
// end of the table read as a grid paints them), p50 and p95; on SQLite, and on a
// throwaway PostgreSQL server with change notices and without (the poll), at each
// round-trip time through a proxy. Then the idle cost per desk with four desks open:
// statements in the server's log and bytes at each desk's proxy per minute, and the CPU
// time the process spends. Not run by CTest:
//   kaoqin-changes-bench [--rows 10000] [--samples 40] [--rtt 0,50] [--idle 30]

#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "PostgresChangeTrigger.h"
#include "PostgresEngine.h"
#include "RoundTripProxy.h"
#include "SqliteEngine.h"
#include "StatementLog.h"
#include "Table.h"
#include "ThrowawayPostgres.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

const QString database = QStringLiteral("kaoqin_changes_bench");
constexpr qint64 viewRows = 20;
// A change not shown by then counts as lost.
constexpr int giveUpMs = 10'000;

// Flushing after each line lets results appear as they are measured, also when output goes to a
// pipe or a file, where stdout would otherwise hold them back in its buffer.
void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Replaces the whole databases.ini, so one [kq] alias exists at a time and a desk must be opened
// after the call that names its database. XDG_CONFIG_HOME has to be set beforehand; main points it
// into a temporary folder, which keeps the user's own configuration untouched.
void writeAlias(const QString &group)
{
    const QString folder = QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/kaoqin");
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("/databases.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write databases.ini");
    ini.write(group.toUtf8());
}

// Opens a desk through whatever alias was written last. With follow false the desk just writes and
// does not watch the others.
std::unique_ptr<Table> openDesk(bool follow)
{
    std::unique_ptr<Table> desk(AttendanceTable::create());
    desk->open();
    if (follow)
        desk->followOthers();
    return desk;
}

// The rows at the end of the table, as a grid showing them paints; true when the last
// row holds what is looked for.
bool viewShows(Table &desk, const QString &name, const QString &classEnd)
{
    // The table must hold at least one row, since the check below reads position count - 1. main
    // keeps this by clamping --rows to at least 1.
    const qint64 count = desk.rowCount();
    // With 10,001 rows this reads positions 9,981 to 10,000; with fewer than 20 rows it starts at
    // 0. The values are dropped: the reads are there so that the delay includes what a painting
    // grid would fetch.
    for (qint64 pos = std::max<qint64>(0, count - viewRows); pos < count; ++pos) {
        for (int field = 0; field < desk.fields().size(); ++field)
            desk.value(pos, field);
    }
    const int nameField = desk.fieldIndex(AttendanceTable::name);
    const int endField = desk.fieldIndex(AttendanceTable::classEnd);
    // An empty classEnd means a registration, where the new name alone proves the change. A stamp
    // leaves the name as it was, so there the time has to match too.
    return desk.value(count - 1, nameField).toString() == name
        && (classEnd.isEmpty() || desk.value(count - 1, endField).toTime().toString(QStringLiteral("HH:mm:ss")) == classEnd);
}

// Waits inside an event loop rather than sleeping, so that the desks' timers and notifications,
// which live in this same thread, keep running meanwhile.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Delays
{
    QList<double> ms;
    int lost = 0;

    double percentile(double p) const
    {
        // With no change shown at all the result is 0, which is no measured delay; the count of
        // changes printed beside it tells the two apart.
        if (ms.isEmpty())
            return 0;
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        // Takes a measured value without interpolating: of 40 delays, p50 is index 20 and p95
        // index 38 of the sorted list. The upper bound keeps p = 1 inside the list.
        return sorted[std::min<qsizetype>(sorted.size() - 1, qsizetype(p * double(sorted.size())))];
    }
};

// A registers or stamps, alternately, at a random moment; the delay runs from its commit
// returning to B's view showing the change.
Delays measureDelays(Table &a, Table &b, int samples)
{
    Delays delays;
    // Changes come at any moment of the watch's period, not just after it looked.
    const int period = b.changeWatchMethod() == u"poll" ? 2000 : 200;
    for (int i = 0; i < samples; ++i) {
        // The upper bound is exclusive: a polling desk gets a pause of 100 to 2,099 ms, another
        // one 100 to 299 ms, so the changes spread over a full period of the watch.
        idle(int(QRandomGenerator::global()->bounded(100, 100 + period)));
        // Even samples register and odd ones stamp: sample 0 adds 学生B0, sample 1 stamps the row A
        // is then on. viewShows looks at the last row, so that row must be A's current one. The B
        // in the name keeps new rows apart from the filled ones, 学生1 and up.
        const bool stamp = i % 2 == 1;
        const QString name = stamp ? a.fieldValue(AttendanceTable::name).toString() : QStringLiteral("学生B%1").arg(i);
        // One second more per sample gives each stamp a time of its own, so an earlier stamp
        // cannot pass for this one. Sample 1 stamps 08:00:01; the 10,000 samples main allows end
        // before 11:00, well short of midnight.
        const QTime time = QTime(8, 0).addSecs(i);
        if (stamp)
            AttendanceCommands::stampTime(a, AttendanceTable::classEnd, time, QLocale::c());
        else
            AttendanceCommands::registerEntry(a, name, QStringLiteral("会计"), QStringLiteral("王老师"));
        QElapsedTimer clock;
        clock.start();
        const QString classEnd = stamp ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
        bool shown = false;
        QEventLoop loop;
        const auto check = [&] {
            // The signal may announce some other change or come again before the loop has ended,
            // so the view is read each time and the delay recorded once. The clock is read after
            // viewShows, which makes reading the rows part of the delay.
            if (!shown && viewShows(b, name, classEnd)) {
                shown = true;
                delays.ms << double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        };
        const auto connection = QObject::connect(&b, &Table::othersChangesShown, &loop, check);
        // The loop is the timer's receiver, so a timer still pending when the change shows early
        // dies with this sample's loop and cannot end a later one.
        QTimer::singleShot(giveUpMs, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        if (!shown)
            ++delays.lost;
    }
    return delays;
}

void sayDelays(const QString &label, const Delays &delays)
{
    say(QStringLiteral("%1  p50 %2 ms  p95 %3 ms  (%4 changes%5)")
            .arg(label, -44)
            .arg(delays.percentile(0.5), 7, 'f', 1)
            .arg(delays.percentile(0.95), 7, 'f', 1)
            .arg(delays.ms.size())
            .arg(delays.lost ? QStringLiteral(", %1 not shown within %2 s").arg(delays.lost).arg(giveUpMs / 1000)
                             : QString()));
}

// User and system time of the whole process, all threads together; a difference of two readings
// therefore covers all the desks open in it at once.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString cpuPerMinute(double cpu, int seconds, int desks)
{
    // For example, 0.06 s of CPU over 30 s with 4 desks is 60 ms / 4 * 60 / 30 = 30 ms per desk
    // and minute.
    return QStringLiteral("%1 ms CPU").arg(cpu * 1000 / desks * 60 / seconds, 0, 'f', 1);
}

void runSqlite(const QString &folder, qint64 rows, int samples, int idleSeconds)
{
    const QString path = folder + QStringLiteral("/kq.sqlite");
    writeAlias(QStringLiteral("[kq]\ndriver=sqlite\ndatabase=%1\n").arg(path));
    {
        // The block ends the lives of the query and the database handle before removeDatabase,
        // which Qt requires to be called with no open use of the connection left.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error("cannot create the SQLite file");
        QSqlQuery query(db);
        query.exec(SqliteEngine(path).createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
        query.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                  "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") SELECT '学生' || i, '会计', '王老师' FROM n")
                       .arg(rows));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    const auto a = openDesk(true);
    const auto b = openDesk(true);
    sayDelays(QStringLiteral("SQLite (data_version every 200 ms)"), measureDelays(*a, *b, samples));

    // The first two desks stay open, so these make four for the idle figure.
    const auto c = openDesk(true);
    const auto d = openDesk(true);
    const double cpu = cpuSeconds();
    idle(idleSeconds * 1000);
    // PRAGMA data_version on each desk's own connection, in-process: no network.
    say(QStringLiteral("SQLite idle, 4 desks: per desk and minute %1 statements, 0 bytes on a network, %2")
            .arg(60'000 / 200)
            .arg(cpuPerMinute(cpuSeconds() - cpu, idleSeconds, 4)));
}

void runPostgres(qint64 rows, int samples, const QList<int> &rtts, int idleSeconds)
{
    ThrowawayPostgres::Options options;
    // The idle figure counts statements in the server's log, so the server has to write them
    // there.
    options.logStatements = true;
    ThrowawayPostgres server(options);
    server.start();
    server.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
    server.exec(database, PostgresEngine(database).createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
    server.exec(database, QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") "
                                         "SELECT '学生' || i, '会计', '王老师' FROM generate_series(1, %1) AS i")
                              .arg(rows));
    const auto alias = [&](const RoundTripProxy &proxy) {
        writeAlias(QStringLiteral("[kq]\ndriver=postgresql\nhost=127.0.0.1\nport=%1\ndbname=%2\nuser=postgres\n"
                                  "sslmode=disable\n")
                       .arg(proxy.port())
                       .arg(database));
    };

    // Notices come first because their pass installs the triggers; the second pass drops them,
    // which leaves the desks opened after it to poll.
    for (const bool notices : {true, false}) {
        if (notices) {
            RoundTripProxy direct(server.port());
            alias(direct);
            PostgresChangeTrigger(*DatabaseConfig::open(AttendanceTable::databaseName), QStringLiteral("kq")).install();
        } else {
            for (const QString &event : {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"),
                                         QStringLiteral("truncate")})
                server.exec(database, QStringLiteral("DROP TRIGGER kaoqin_notify_kq_%1 ON kq").arg(event));
        }
        const QString method = notices ? QStringLiteral("notices") : QStringLiteral("poll every 2 s");
        for (const int rtt : rtts) {
            RoundTripProxy proxy(server.port(), std::chrono::milliseconds(rtt));
            alias(proxy);
            // Declared after the proxy, the desks are destroyed before it and so close while their
            // connection still works. A does not follow, since it makes the changes and its own
            // view is not measured.
            const auto a = openDesk(false);
            const auto b = openDesk(true);
            sayDelays(QStringLiteral("PostgreSQL, %1, RTT %2 ms").arg(method).arg(rtt), measureDelays(*a, *b, samples));
        }

        // Four desks, each through a proxy of its own, left alone.
        std::vector<std::unique_ptr<RoundTripProxy>> proxies;
        // The order of these two vectors matters in the same way: the desks go first, then the
        // proxies they talk through.
        std::vector<std::unique_ptr<Table>> desks;
        for (int i = 0; i < 4; ++i) {
            proxies.push_back(std::make_unique<RoundTripProxy>(server.port()));
            alias(*proxies.back());
            desks.push_back(openDesk(true));
        }
        idle(3000); // what opening sent is past
        const StatementLog log(server.logPath());
        const qint64 mark = log.mark();
        // Starts at minus the bytes passed so far and later adds the new totals, leaving the
        // traffic of the idle time: a proxy at 5,000 before and 5,600 after contributes 600.
        long long bytes = 0;
        for (const auto &proxy : proxies)
            bytes -= proxy->bytes();
        const double cpu = cpuSeconds();
        idle(idleSeconds * 1000);
        for (const auto &proxy : proxies)
            bytes += proxy->bytes();
        // Turns a total over all four desks into one desk's minute: for 30 s the factor is 60 / 30
        // / 4 = 0.5, so 60 logged statements become 30.
        const double perMinute = 60.0 / idleSeconds / 4;
        say(QStringLiteral("PostgreSQL idle, %1, 4 desks: per desk and minute %2 statements, %3 bytes, %4")
                .arg(method)
                .arg(double(log.countSince(mark)) * perMinute, 0, 'f', 1)
                .arg(double(bytes) * perMinute, 0, 'f', 0)
                .arg(cpuPerMinute(cpuSeconds() - cpu, idleSeconds, 4)));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows in the table"), QStringLiteral("n"),
                                        QStringLiteral("10000"));
    const QCommandLineOption samplesOption(QStringLiteral("samples"), QStringLiteral("Changes measured per case"),
                                           QStringLiteral("n"), QStringLiteral("40"));
    const QCommandLineOption rttOption(QStringLiteral("rtt"), QStringLiteral("Round-trip times in ms, comma-separated"),
                                       QStringLiteral("list"), QStringLiteral("0,50"));
    const QCommandLineOption idleOption(QStringLiteral("idle"), QStringLiteral("Seconds the four desks are left alone"),
                                        QStringLiteral("s"), QStringLiteral("30"));
    parser.addOptions({rowsOption, samplesOption, rttOption, idleOption});
    parser.process(app);

    // Text that is no number converts to 0 and is then raised to the lower limit: 1 row here, 2
    // samples (one registration and one stamp) and 1 idle second below. That also keeps the
    // divisions by the idle time away from zero.
    const qint64 rows = std::clamp<qint64>(parser.value(rowsOption).toLongLong(), 1, 10'000'000);
    const int samples = std::clamp(parser.value(samplesOption).toInt(), 2, 10'000);
    const int idleSeconds = std::clamp(parser.value(idleOption).toInt(), 1, 3600);
    QList<int> rtts;
    // An entry that is no number becomes 0 ms. An empty list skips the PostgreSQL delay
    // measurements, while the idle ones still run.
    for (const QString &value : parser.value(rttOption).split(u',', Qt::SkipEmptyParts))
        rtts << std::clamp(value.trimmed().toInt(), 0, 1000);

    try {
        QTemporaryDir folder;
        // Must come before the first writeAlias, which takes its folder from this variable. The
        // temporary folder lives until the end of the try block, thus through both runs, and is
        // removed also when one of them throws.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path() + QStringLiteral("/config")));
        say(QStringLiteral("%1 rows; delay: from desk A's commit returning to desk B's view showing it").arg(rows));
        runSqlite(folder.path(), rows, samples, idleSeconds);
        runPostgres(rows, samples, rtts, idleSeconds);
    } catch (const KaoqinError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
