/*
 * Uses the log's size as a bookmark: countSince() seeks to that byte and reads on, counting only
 * lines that open a statement, so a statement of several lines counts once.
 */
#include "StatementLog.h"

#include <QFile>
#include <QFileInfo>

StatementLog::StatementLog(QString path)
    : m_path(std::move(path))
{
}

qint64 StatementLog::mark() const
{
    return QFileInfo(m_path).size();
}

int StatementLog::countSince(qint64 mark) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(mark))
        return -1;
    int count = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.contains("LOG:  statement: ") || line.contains("LOG:  execute "))
            ++count;
    }
    return count;
}
