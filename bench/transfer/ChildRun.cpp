/*
 * Runs a program without a shell, waits for it, and turns the kernel's accounting for that one
 * child into times and peak memory. Arguments and redirection are prepared before the clock
 * starts.
 */
#include "ChildRun.h"

#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <vector>

extern char **environ;

ChildRun ChildRun::of(const QString &program, const QStringList &arguments, const QString &outputPath)
{
    QList<QByteArray> args{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        args << argument.toLocal8Bit();
    // Holds pointers into args, so args must stay alive and unchanged until the spawn.
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const QByteArray output = outputPath.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // Searches PATH, so a bare name such as sqlite3 works.
    const int spawned = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Nothing was started: the exit code stays -1 and the times 0.
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    // Gives the usage of this child alone, where getrusage() would add up earlier ones.
    wait4(pid, &status, 0, &usage);
    run.seconds = timer.nsecsElapsed() / 1e9;
    // A child killed by a signal also gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                     + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}
