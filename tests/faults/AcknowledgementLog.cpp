/*
 * Writes acknowledgement lines through a raw file descriptor and reads them back through a
 * separate QFile, so one process can append while another follows the same path. The two sides
 * share only the path: the descriptor serves append(), the offset, count and highest index serve
 * lastAcknowledged().
 */
#include "AcknowledgementLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

AcknowledgementLog::AcknowledgementLog(QString path)
    : m_path(std::move(path))
{
}

AcknowledgementLog::~AcknowledgementLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void AcknowledgementLog::append(qint64 index, const QString &command)
{
    // Opened at the first append, so an instance that only reads creates no file; O_APPEND keeps
    // the lines of earlier processes.
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw std::runtime_error("cannot open the side log: " + std::string(std::strerror(errno)));
    }
    // One write, so that a kill leaves the line whole or missing its end.
    const QByteArray line = QStringLiteral("ack %1 %2\n").arg(index).arg(command).toUtf8();
    if (::write(m_fd, line.constData(), size_t(line.size())) != line.size() || ::fdatasync(m_fd) != 0)
        throw std::runtime_error("cannot write the side log: " + std::string(std::strerror(errno)));
}

std::optional<qint64> AcknowledgementLog::lastAcknowledged()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return m_last;
    file.seek(m_readOffset);
    const QByteArray fresh = file.readAll();
    // Without a newline lastIndexOf gives -1 and end is 0, so an unfinished tail is not consumed
    // and is read again at the next call.
    const qsizetype end = fresh.lastIndexOf('\n') + 1;
    for (const QByteArray &line : fresh.left(end).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        bool ok = false;
        const qint64 index = words.value(1).toLongLong(&ok);
        if (words.value(0) != "ack" || !ok)
            continue;
        m_last = std::max(m_last.value_or(index), index);
        ++m_count;
    }
    m_readOffset += end;
    return m_last;
}
