#pragma once

#include <QCoreApplication>
#include <QString>

#include <memory>

#include <sys/types.h>

class OutputDevice;

// An output file written under a temporary name in its target folder and renamed into
// place only when complete, so that a failed or stopped write leaves no partial file. An
// existing file is replaced only when overwriting is allowed, and never one that
// appears while the output is written. A new file gets the mode the umask gives, as
// other tools' output does; a replaced file keeps its mode.
class SafeOutputFile
{
    Q_DECLARE_TR_FUNCTIONS(SafeOutputFile)

public:
    // Throws RefusedInput when the file exists and may not be overwritten, KaoqinError
    // when the folder cannot take the temporary file.
    SafeOutputFile(const QString &path, bool overwrite);
    // Removes the temporary file unless committed.
    ~SafeOutputFile();
    SafeOutputFile(const SafeOutputFile &) = delete;
    SafeOutputFile &operator=(const SafeOutputFile &) = delete;

    const QString &path() const { return m_path; }
    // For writers that open the file by name themselves.
    const QString &temporaryPath() const { return m_temporary; }
    // The temporary file, open for writing.
    QIODevice &device();

    // Checks that every write reached the file, flushes it to disk and renames it to the
    // target. Throws KaoqinError naming the target and the system's reason.
    void commit();

    // The umask that new files follow, for a program that narrows its own (kaoqin-admin
    // keeps its private files to their owner). By default the process's umask.
    static void setUmask(mode_t mask);

private:
    [[noreturn]] void refuseExisting() const;
    [[noreturn]] void failWrite(const QString &reason) const;
    void setMode(int fd) const;

    QString m_path;
    bool m_overwrite = false;
    QString m_temporary;
    int m_fd = -1;
    int m_partialSlot = -1;
    std::unique_ptr<OutputDevice> m_device;
    bool m_committed = false;
};
