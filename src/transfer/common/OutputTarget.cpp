/*
 * Picks the destination once, from the path: a SafeOutputFile when one is given, standard output
 * when it is empty. Writers fill device(), or the file at temporaryPath(), and commit() comes
 * last, after they have flushed their own buffers.
 */
#include "OutputTarget.h"

#include "KaoqinError.h"
#include "OutputDevice.h"
#include "SafeOutputFile.h"

#include <unistd.h>

OutputTarget::OutputTarget(const QString &path, bool overwrite)
{
    if (!path.isEmpty())
        m_file = std::make_unique<SafeOutputFile>(path, overwrite);
}

// Defined here, where the types behind the unique_ptr members are complete.
OutputTarget::~OutputTarget() = default;

QIODevice &OutputTarget::device()
{
    if (m_file)
        return m_file->device();
    // Unbuffered: the writers buffer themselves.
    if (!m_standardOutput)
        m_standardOutput = std::make_unique<OutputDevice>(STDOUT_FILENO);
    return *m_standardOutput;
}

QString OutputTarget::name() const
{
    return m_file ? m_file->path() : tr("standard output");
}

QString OutputTarget::temporaryPath() const
{
    if (!m_file)
        throw KaoqinError(tr("This output needs a file"));
    return m_file->temporaryPath();
}

void OutputTarget::commit()
{
    // A file checks its own writes in its commit(); for standard output, a failure that a writer
    // ignored is caught here.
    if (m_file)
        m_file->commit();
    else if (m_standardOutput && m_standardOutput->failed())
        throw KaoqinError(tr("Cannot write %1: %2").arg(name(), m_standardOutput->errorString()));
}
