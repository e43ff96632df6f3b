#pragma once

#include <QString>

// The statements a PostgreSQL server logged (log_statement=all) into its log file since
// a mark: one for each simple query or each execution of the extended protocol.
class StatementLog
{
public:
    explicit StatementLog(QString path);

    // Where the log ends now.
    qint64 mark() const;
    // Statements logged after the mark; -1 when the log cannot be read.
    int countSince(qint64 mark) const;

private:
    QString m_path;
};
