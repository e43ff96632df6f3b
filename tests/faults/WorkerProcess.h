#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A kaoqin-crash-worker process seen from the crash loop: start it, tell it where to
// go on, read what it says, kill it.
class WorkerProcess
{
public:
    WorkerProcess(QString logPath, quint64 seed);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;

    // Starts the worker and tells it to run from command `from`; false when it cannot start.
    bool start(qint64 from);
    void go(qint64 from);
    // The next line it says, waiting up to timeoutMs; empty when none came.
    QString nextLine(int timeoutMs);
    // What it has said and nobody has read yet.
    QStringList pendingLines();
    bool isRunning() const;
    // SIGKILL, and wait for the end.
    void kill();
    // How it ended, for messages.
    QString ending() const;

private:
    QString m_logPath;
    quint64 m_seed;
    QProcess m_process;
};
