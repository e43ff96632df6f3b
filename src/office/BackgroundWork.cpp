/*
 * Runs one job at a time on a thread made for it and brings progress and results back to the
 * owner's thread by queued calls. start() launches a job, or parks it while the last thread is
 * still ending; that thread's finished signal then launches it. Each message carries its job's
 * generation, and deliver() discards it once start() or drop() has moved m_generation on.
 */
#include "BackgroundWork.h"

#include "KaoqinError.h"
#include "OfficeLog.h"
#include "WorkStopped.h"

#include <QThread>

void BackgroundWork::Control::progress(qint64 done, qint64 total) const
{
    // The first call finds the timer invalid and passes, as does a call with done equal to total,
    // so the end is reported however soon it follows.
    if (m_sinceProgress.isValid() && m_sinceProgress.elapsed() < 50 && done < total)
        return;
    m_sinceProgress.start();
    BackgroundWork *owner = m_owner;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        owner,
        [owner, generation, done, total] {
            owner->deliver(generation, [owner, done, total] { emit owner->progressed(done, total); }, false);
        },
        Qt::QueuedConnection);
}

BackgroundWork::BackgroundWork(QObject *parent)
    : QObject(parent)
{
}

BackgroundWork::~BackgroundWork()
{
    if (m_current)
        m_current->m_stop = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundWork::start(Job job)
{
    if (m_current)
        m_current->m_stop = true;
    ++m_generation;
    m_running = true;
    emit started();
    // A thread still ending takes precedence. With A running, starting B and then C overwrites B
    // in m_pending, so C alone follows A.
    if (m_thread)
        m_pending = std::move(job);
    else
        launch(std::move(job));
}

void BackgroundWork::launch(Job job)
{
    auto control = std::make_shared<Control>();
    control->m_owner = this;
    control->m_generation = m_generation;
    m_current = control;

    // Runs on the job's thread, so it emits nothing itself. It packs the outcome, a result or an
    // exception, into a step for the owner's thread; an exception leaving the thread function
    // would end the program.
    QThread *thread = QThread::create([this, control, job = std::move(job)] {
        const quint64 generation = control->m_generation;
        std::function<void()> step;
        try {
            Finish finish = job(*control);
            step = [this, finish = std::move(finish)] {
                if (finish)
                    finish();
                emit finished();
            };
        } catch (const WorkStopped &error) {
            step = [this, message = error.message()] { emit stopped(message); };
        } catch (const KaoqinError &error) {
            step = [this, message = error.message()] { emit failed(message); };
        } catch (const std::exception &error) {
            step = [this, message = QString::fromLocal8Bit(error.what())] { emit failed(message); };
        }
        QMetaObject::invokeMethod(
            this, [this, generation, step] { deliver(generation, step, true); }, Qt::QueuedConnection);
    });
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        // Cleared before the launch, which stores the next thread in the same member.
        m_thread = nullptr;
        thread->deleteLater();
        if (m_pending)
            launch(std::exchange(m_pending, {}));
    });
    thread->start();
}

void BackgroundWork::stop()
{
    if (m_current)
        m_current->m_stop = true;
}

void BackgroundWork::drop()
{
    stop();
    // Results already queued now carry an old generation and are discarded. The thread itself may
    // still be running, in which case a job started next is parked until it ends.
    ++m_generation;
    m_pending = {};
    m_running = false;
}

void BackgroundWork::deliver(quint64 generation, const std::function<void()> &step, bool last)
{
    if (generation != m_generation) {
        qCDebug(lcOffice) << "dropped the result of a superseded job";
        return;
    }
    // The state is settled before the step runs, because a slot of finished() may call start(),
    // and clearing it afterwards would wipe out the new job's state.
    if (last) {
        m_running = false;
        m_current.reset();
    }
    step();
}
