/*
 * Runs the worker as a child process and talks to it in text lines, go commands down its standard
 * input and replies back from its standard output. The calls block on the QProcess itself, so a
 * caller needs no event loop. A worker must be started before go or the reading calls make sense,
 * and its standard error lands in a file beside the log, from which ending() quotes.
 */
#include "WorkerProcess.h"

#include <QElapsedTimer>
#include <QFile>

WorkerProcess::WorkerProcess(QString logPath, quint64 seed)
    : m_logPath(std::move(logPath))
    , m_seed(seed)
{
    // The driver's notices of a lost server would flood the console; kept for ending().
    m_process.setStandardErrorFile(m_logPath + QStringLiteral(".stderr"), QIODevice::Append);
}

WorkerProcess::~WorkerProcess()
{
    if (isRunning())
        kill();
}

bool WorkerProcess::start(qint64 from)
{
    m_process.start(QStringLiteral(KAOQIN_CRASH_WORKER), {m_logPath, QString::number(m_seed)});
    if (!m_process.waitForStarted())
        return false;
    go(from);
    return true;
}

void WorkerProcess::go(qint64 from)
{
    m_process.write(QStringLiteral("go %1\n").arg(from).toLatin1());
    // With no event loop running, the bytes would sit in QProcess's buffer; this wait pushes them
    // into the pipe.
    m_process.waitForBytesWritten();
}

QString WorkerProcess::nextLine(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // Output may arrive in pieces, so one read need not complete a line: the loop waits again with
    // only the time left. A whole line already buffered is returned even when the process has
    // ended.
    while (!m_process.canReadLine()) {
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(left));
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

QStringList WorkerProcess::pendingLines()
{
    // A wait of zero only collects what the pipe already holds; an unfinished last line stays
    // buffered for the next read.
    m_process.waitForReadyRead(0);
    QStringList lines;
    while (m_process.canReadLine())
        lines << QString::fromUtf8(m_process.readLine()).trimmed();
    return lines;
}

bool WorkerProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

void WorkerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(30'000);
}

QString WorkerProcess::ending() const
{
    QFile errors(m_logPath + QStringLiteral(".stderr"));
    QString said;
    if (errors.open(QIODevice::ReadOnly)) {
        // Only the last 600 bytes are quoted; max keeps the position at 0 for a shorter file.
        errors.seek(std::max<qint64>(0, errors.size() - 600));
        said = QStringLiteral("; it wrote: ") + QString::fromUtf8(errors.readAll()).simplified();
    }
    if (isRunning())
        return QStringLiteral("still running") + said;
    if (m_process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("killed or crashed (%1)").arg(m_process.errorString()) + said;
    return QStringLiteral("exit code %1").arg(m_process.exitCode()) + said;
}
