#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Runs jobs on a thread of their own, so that the window keeps answering input while a
// report is computed or a file written. A job opens its own database connection; what
// it returns runs back on the window's thread. Starting a job supersedes the one
// before: that one is asked to stop, its result and errors are dropped, and the new job
// waits for it to end (one job at a time; of those started meanwhile, the last runs).
// Errors (KaoqinError) come back as failed(), a job stopped on request as stopped().
class BackgroundWork : public QObject
{
    Q_OBJECT

public:
    // What a running job sees: whether to stop, and where to tell its progress.
    class Control
    {
    public:
        bool stopRequested() const { return m_stop.load(); }
        // From the job's thread; passed on at most every 50 ms, and at the end.
        void progress(qint64 done, qint64 total) const;

    private:
        friend class BackgroundWork;
        std::atomic_bool m_stop{false};
        mutable QElapsedTimer m_sinceProgress;
        BackgroundWork *m_owner = nullptr;
        quint64 m_generation = 0;
    };
    using Finish = std::function<void()>;
    using Job = std::function<Finish(const Control &)>;

    explicit BackgroundWork(QObject *parent = nullptr);
    // Asks running jobs to stop and waits for them.
    ~BackgroundWork() override;

    void start(Job job);
    // Asks the current job to stop; it ends with stopped() when it heeds the request.
    void stop();
    // Asks the current job to stop and drops it and any job waiting: nothing of them
    // comes back.
    void drop();
    bool isRunning() const { return m_running; }

signals:
    void started();
    void progressed(qint64 done, qint64 total);
    void finished();
    void failed(const QString &message);
    void stopped(const QString &message);

private:
    void launch(Job job);
    void deliver(quint64 generation, const std::function<void()> &step, bool last);

    quint64 m_generation = 0;
    bool m_running = false;
    std::shared_ptr<Control> m_current;
    Job m_pending;
    QThread *m_thread = nullptr;
};
