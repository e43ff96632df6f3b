/*
 * Turns the command line into options for CrashLoop, runs the loop on SQLite or on a throwaway
 * PostgreSQL server, and prints its report. The seed is printed before the loop starts, the
 * summary after it. The exit code is 0 only for a complete run without faults, so a script can
 * rely on it.
 */
#include "CrashLoop.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <stdexcept>

// The crash loop, long form: SIGKILL to a client on SQLite N times (default 1,000), or
// with --postgresql an immediate shutdown of the server N times (default 50).
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kaoqin"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kills the client (SQLite) or the server (PostgreSQL) at random "
                                                    "moments and checks the attendance table after each kill."));
    parser.addHelpOption();
    const QCommandLineOption kills(QStringLiteral("kills"), QStringLiteral("Number of kills (1000; 50 with --postgresql)."),
                                   QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the commands and the delays."),
                                  QStringLiteral("S"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Longest time before a kill, in ms (40; 300 with --postgresql)."),
                                   QStringLiteral("MS"));
    const QCommandLineOption postgres(QStringLiteral("postgresql"),
                                      QStringLiteral("Kill a throwaway PostgreSQL server instead of the client."));
    parser.addOptions({kills, seed, delay, postgres});
    parser.process(app);

    const bool onPostgres = parser.isSet(postgres);
    CrashLoop::Options options;
    // The default depends on the database: 1,000 kills, or 50 with --postgresql. A given value is
    // taken as it is, and text that isn't a number becomes 0.
    options.kills = parser.value(kills).isEmpty() ? (onPostgres ? 50 : 1000) : parser.value(kills).toInt();
    // Without --seed the clock supplies one, so each run takes a different course.
    options.seed = parser.isSet(seed) ? parser.value(seed).toULongLong()
                                      : quint64(QDateTime::currentMSecsSinceEpoch());
    options.maxDelayMs = parser.isSet(delay) ? parser.value(delay).toInt() : (onPostgres ? 300 : 40);
    std::printf("seed %llu\n", static_cast<unsigned long long>(options.seed));
    // Flushed now, so the seed is known even if the run is cut short; --seed then brings back the
    // same choices.
    std::fflush(stdout);

    CrashLoop::Report report;
    try {
        report = onPostgres ? CrashLoop::onPostgres(options, 54331) : CrashLoop::onSqlite(options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs(qPrintable(report.summary(onPostgres ? QStringLiteral("server crashes") : QStringLiteral("client kills"))),
               stdout);
    // Faultless isn't enough: with 999 of 1,000 kills survived the result is still 1.
    return report.faults.isEmpty() && report.survived == options.kills ? 0 : 1;
}
