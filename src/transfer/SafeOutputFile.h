#pragma once

#include <QFile>
#include <QString>

#include <memory>

// An output file written under a temporary name in its target folder and renamed into
// place only when complete, so that a failed write leaves no partial file. An
// existing file is replaced only when overwriting is allowed, and never one that
// appears while the output is written.
class SafeOutputFile
{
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
    QFile &device();

    // Flushes the data to disk and renames the temporary file to the target.
    void commit();

private:
    [[noreturn]] void refuseExisting() const;

    QString m_path;
    bool m_overwrite = false;
    QString m_temporary;
    std::unique_ptr<QFile> m_device;
    bool m_committed = false;
};
