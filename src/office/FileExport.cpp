/*
 * Runs one file-writing job through BackgroundWork and shows its progress in a dialog over the
 * window. start() creates the dialog and hands the job over; progress comes back as signals, and
 * Cancel goes to the job as a stop request that the writer sees as false from its progress
 * callback. However the job ends, end() removes the dialog and emits ended.
 */
#include "FileExport.h"

#include "BackgroundWork.h"
#include "OfficeLog.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QWidget>

namespace {

constexpr int progressSteps = 1000;

} // namespace

FileExport::FileExport(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_work(new BackgroundWork(this))
{
    connect(m_work, &BackgroundWork::progressed, this, [this](qint64 done, qint64 total) {
        // Scales to the dialog's range: 512 of 2048 gives 512 * 1000 / 2048 = 250. A total of zero
        // is skipped, as it would divide by zero, and done is capped at total so the value stays
        // within 1000.
        if (m_progress && total > 0)
            m_progress->setValue(int(std::min(done, total) * progressSteps / total));
    });
    connect(m_work, &BackgroundWork::failed, this, [this](const QString &message) {
        // The dialog is let go and ended is emitted first, so a receiver that opens a message box
        // on failed finds the export already closed.
        end();
        emit failed(message);
    });
    connect(m_work, &BackgroundWork::stopped, this, [this](const QString &message) {
        end();
        emit stopped(message);
    });
    connect(m_work, &BackgroundWork::finished, this, &FileExport::end);
}

bool FileExport::isRunning() const
{
    return m_work->isRunning();
}

void FileExport::start(const QString &path, Write write)
{
    if (isRunning())
        return;
    m_progress = new QProgressDialog(tr("Writing %1…").arg(QFileInfo(path).fileName()), tr("Cancel"), 0, progressSteps,
                                     m_window);
    m_progress->setObjectName(QStringLiteral("exportProgress"));
    m_progress->setWindowTitle(m_window->windowTitle());
    // Without these two the dialog would reset and hide itself on reaching its maximum, while the
    // job may still be finishing; end() takes it away instead.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    // An export that is done within half a second shows no dialog.
    m_progress->setMinimumDuration(500);
    connect(m_progress, &QProgressDialog::canceled, this, &FileExport::cancel);
    emit started();
    m_work->start([this, path, write = std::move(write)](const BackgroundWork::Control &control) -> BackgroundWork::Finish {
        QElapsedTimer timer;
        timer.start();
        // The callback's answer is how a stop request reaches the writer, so a writer is stopped
        // no sooner than its next progress call.
        write([&control](qint64 done, qint64 total) {
            control.progress(done, total);
            return !control.stopRequested();
        });
        qCInfo(lcOffice, "wrote %s in %lld ms", qUtf8Printable(path), timer.elapsed());
        return [this, path] { emit written(path); };
    });
}

void FileExport::cancel()
{
    m_work->stop();
}

void FileExport::end()
{
    if (m_progress)
        m_progress->deleteLater();
    m_progress = nullptr;
    emit ended();
}
