#pragma once

#include <QString>

#include <optional>

// The side log of the crash loop: one line "ack <index> <command>" for each command
// whose post has returned, written and flushed to the disk before the next command
// starts. A process that is killed leaves at most its last line unfinished; a line
// without its newline counts as not written.
class AcknowledgementLog
{
public:
    explicit AcknowledgementLog(QString path);
    ~AcknowledgementLog();
    AcknowledgementLog(const AcknowledgementLog &) = delete;
    AcknowledgementLog &operator=(const AcknowledgementLog &) = delete;

    // Appends the line and waits for the disk; throws std::runtime_error on failure.
    void append(qint64 index, const QString &command);

    // The highest index in the whole lines written so far (reads only what is new
    // since the last call), or nullopt while there is none.
    std::optional<qint64> lastAcknowledged();
    // Lines read so far.
    qint64 count() const { return m_count; }

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_readOffset = 0;
    qint64 m_count = 0;
    std::optional<qint64> m_last;
};
