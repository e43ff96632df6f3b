// Several desks on one attendance table at once: each desk (a process) registers,
// stamps and totals its own rows and totals shared rows that all desks change. Checks
// that every acknowledged row is there and no total is wrong, and prints rows per
// second and the latency of one register, on SQLite and on PostgreSQL (a throwaway
// server on 127.0.0.1 of its own). Not run by CTest:
//   kaoqin-load-bench [--driver sqlite|postgresql|both] [--desks 4] [--rows 1000]
//                     [--shared 5] [--shared-totals 100] [--deadline 300] [--pg-port 0]

#include "KaoqinError.h"
#include "LoadRun.h"
#include "LoadWorker.h"
#include "ThrowawayPostgres.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

// Measures one driver in a fresh temporary folder and returns what LoadRun reports. A failure to
// set up the database leaves as an exception instead, which main() turns into exit status 1.
bool runDriver(const LoadPlan &plan, const QString &driver, int pgPort)
{
    // Declared first so that it is destroyed last: the server further down goes before the folder
    // with the configuration is removed.
    QTemporaryDir folder;
    // Must come before the run, because processes started from here inherit the environment and so
    // find the configuration of this run.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    if (driver == u"sqlite") {
        const QString database = folder.path() + QStringLiteral("/kq.sqlite");
        QFile(database).open(QIODevice::WriteOnly); // an empty file is an empty database
        // The run is handed the path of this same executable, which acts as a single desk when it
        // is started with --desk.
        return LoadRun(plan, driver, QStringLiteral("[kq]\ndriver=sqlite\ndatabase=%1\n").arg(database))
            .run(QCoreApplication::applicationFilePath());
    }
    ThrowawayPostgres::Options options;
    options.port = pgPort;
    options.durable = true;
    ThrowawayPostgres server(options);
    server.start();
    server.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE kaoqin_bench"));
    return LoadRun(plan, driver,
                   QStringLiteral("[kq]\ndriver=postgresql\nhost=127.0.0.1\nport=%1\ndbname=kaoqin_bench\nuser=postgres\n")
                       .arg(server.port()))
        .run(QCoreApplication::applicationFilePath());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption driver(QStringLiteral("driver"), QStringLiteral("sqlite, postgresql or both"),
                                    QStringLiteral("driver"), QStringLiteral("both"));
    const QCommandLineOption desks(QStringLiteral("desks"), QStringLiteral("Desks (processes)"), QStringLiteral("n"),
                                   QStringLiteral("4"));
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Rows each desk registers and totals"),
                                  QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption shared(QStringLiteral("shared"), QStringLiteral("Rows every desk totals"),
                                    QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption sharedTotals(QStringLiteral("shared-totals"),
                                          QStringLiteral("Totals each desk makes on the shared rows"),
                                          QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption deadline(QStringLiteral("deadline"), QStringLiteral("Seconds a desk may run"),
                                      QStringLiteral("s"), QStringLiteral("300"));
    const QCommandLineOption pgPort(QStringLiteral("pg-port"), QStringLiteral("Port of the throwaway server (0: a free one)"),
                                    QStringLiteral("port"), QStringLiteral("0"));
    // Its presence alone decides below whether the process is a desk or the one that runs the
    // benchmark.
    const QCommandLineOption desk(QStringLiteral("desk"), QStringLiteral("Run as this desk (internal)"),
                                  QStringLiteral("n"));
    parser.addOptions({driver, desks, rows, shared, sharedTotals, deadline, pgPort, desk});
    // On --help or an unknown option process() ends the program itself, so nothing after it has to
    // deal with those.
    parser.process(app);

    LoadPlan plan;
    // toInt() gives 0 for text that is not a number, and the clamp lifts that to the lower bound:
    // "--desks abc" gives 1 desk, "--desks 40" gives 16.
    plan.desks = std::clamp(parser.value(desks).toInt(), 1, 16);
    plan.rows = std::clamp(parser.value(rows).toInt(), 1, 100'000);
    plan.sharedRows = std::clamp(parser.value(shared).toInt(), 1, 1000);
    // The one count that may be 0, which leaves out the totals on shared rows.
    plan.sharedTotals = std::clamp(parser.value(sharedTotals).toInt(), 0, 100'000);
    plan.deadlineSeconds = std::clamp(parser.value(deadline).toInt(), 1, 3600);
    // Comes after the plan is filled in, since a desk needs the same numbers, and before any
    // driver is set up, so that a desk never creates a database or server of its own.
    if (parser.isSet(desk))
        return LoadWorker(plan, parser.value(desk).toInt()).run();

    const QString which = parser.value(driver);
    bool ok = true;
    try {
        for (const QString &name : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            // runDriver() stands to the left of &&, so PostgreSQL is still measured when SQLite
            // returned false; the other way round it would be skipped.
            if (which == name || which == u"both")
                ok = runDriver(plan, name, parser.value(pgPort).toInt()) && ok;
        }
    } catch (const KaoqinError &error) {
        // Unlike a false result, an exception ends the whole run: if SQLite throws, PostgreSQL is
        // not measured.
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return ok ? 0 : 1;
}
