#pragma once

#include <QString>
#include <QStringList>

// One run of another program, timed, with the peak resident memory the kernel
// reports for it.
struct ChildRun
{
    int exitCode = -1;
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    long peakKb = 0;

    // Standard output goes to outputPath (/dev/null when empty), standard error to ours.
    static ChildRun of(const QString &program, const QStringList &arguments, const QString &outputPath = {});
};
