/*
 * Gives the writers one destination, either a SafeOutputFile or, for an empty path, standard
 * output. Standard output is opened at the first call of device() and reused by later calls.
 */
#include "OutputTarget.h"

#include "KaoqinError.h"
#include "SafeOutputFile.h"

#include <unistd.h>

OutputTarget::OutputTarget(const QString &path, bool overwrite)
{
    if (!path.isEmpty())
        m_file = std::make_unique<SafeOutputFile>(path, overwrite);
}

// Defined where SafeOutputFile is a complete type, which unique_ptr needs to delete it.
OutputTarget::~OutputTarget() = default;

QIODevice &OutputTarget::device()
{
    if (m_file)
        return m_file->device();
    // Unbuffered: the writers buffer themselves.
    if (!m_standardOutput.isOpen() && !m_standardOutput.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw KaoqinError(QStringLiteral("Cannot write to standard output: %1").arg(m_standardOutput.errorString()));
    return m_standardOutput;
}

QString OutputTarget::temporaryPath() const
{
    if (!m_file)
        throw KaoqinError(QStringLiteral("This output needs a file"));
    return m_file->temporaryPath();
}

void OutputTarget::commit()
{
    // Standard output has nothing to commit: what was written there is already out.
    if (m_file)
        m_file->commit();
}
