/*
 * Turns the command line into a plan and a worker, which then serves standard input and output and
 * supplies the exit code.
 */
#include "CrashPlan.h"
#include "CrashWorker.h"

#include <QCoreApplication>

#include <cstdio>

// kaoqin-crash-worker LOG SEED: the crash loop's worker (see CrashWorker).
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kaoqin"));
    const QStringList arguments = app.arguments();
    bool ok = false;
    // A missing argument reads as an empty string, which leaves ok false.
    const quint64 seed = arguments.value(2).toULongLong(&ok);
    if (arguments.size() != 3 || !ok) {
        std::fputs("usage: kaoqin-crash-worker LOG SEED\n", stderr);
        return 2;
    }
    // The worker keeps a reference to the plan, so the plan must outlive it.
    const CrashPlan plan(seed);
    return CrashWorker(plan, arguments.at(1)).run(stdin, stdout);
}
