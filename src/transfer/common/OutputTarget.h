#pragma once

#include <QCoreApplication>
#include <QString>

#include <memory>

class OutputDevice;
class QIODevice;
class SafeOutputFile;

// Where an export or report goes: a file, written safely (SafeOutputFile), or standard
// output when no file is named.
class OutputTarget
{
    Q_DECLARE_TR_FUNCTIONS(OutputTarget)

public:
    // Throws RefusedInput when the file exists and may not be overwritten.
    OutputTarget(const QString &path, bool overwrite);
    ~OutputTarget();

    bool isFile() const { return bool(m_file); }
    // The file, or standard output, for messages.
    QString name() const;
    QIODevice &device();
    // The file to write for writers that open it by name; files only.
    QString temporaryPath() const;
    // Puts the finished file in place; nothing to do for standard output.
    void commit();

private:
    std::unique_ptr<SafeOutputFile> m_file;
    std::unique_ptr<OutputDevice> m_standardOutput;
};
