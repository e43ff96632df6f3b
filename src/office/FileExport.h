#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class BackgroundWork;
class QProgressDialog;
class QWidget;

// A file written on a thread of its own, with a progress dialog and Cancel over its
// window, one at a time: the report's export or the whole table's. A stopped or failed
// export leaves no file (the writers' own promise).
class FileExport : public QObject
{
    Q_OBJECT

public:
    // Writes the file, telling its progress; stops when progress answers false.
    using Write = std::function<void(const std::function<bool(qint64, qint64)> &progress)>;

    explicit FileExport(QWidget *window);

    bool isRunning() const;
    // Nothing when an export is running.
    void start(const QString &path, Write write);
    // Asks the export under way to stop.
    void cancel();

signals:
    void started();
    // After written, failed or stopped: the progress dialog is gone.
    void ended();
    void written(const QString &path);
    void failed(const QString &message);
    void stopped(const QString &message);

private:
    void end();

    QWidget *m_window;
    BackgroundWork *m_work;
    QPointer<QProgressDialog> m_progress;
};
