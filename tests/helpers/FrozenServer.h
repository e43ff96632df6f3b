#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

// A PostgreSQL server that stops answering for the life of the guard: its postmaster and
// every server process are stopped with SIGSTOP, as a host that no longer answers, and
// let go on with SIGCONT. The cluster is the folder that pg-server.sh made.
class FrozenServer
{
public:
    explicit FrozenServer(const QString &cluster)
    {
        QFile pidFile(cluster + QStringLiteral("/data/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const QString postmaster = QString::fromLatin1(pidFile.readLine()).trimmed();
        QProcess children;
        children.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), postmaster});
        children.waitForFinished();
        m_pids = QString::fromLatin1(children.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        m_pids << postmaster;
        signalAll(SIGSTOP);
    }
    ~FrozenServer() { thaw(); }
    FrozenServer(const FrozenServer &) = delete;
    FrozenServer &operator=(const FrozenServer &) = delete;

    bool isFrozen() const { return !m_pids.isEmpty(); }
    void thaw()
    {
        signalAll(SIGCONT);
        m_pids.clear();
    }

private:
    void signalAll(int signal) const
    {
        for (const QString &pid : m_pids)
            ::kill(pid.toInt(), signal);
    }
    QStringList m_pids;
};
