#pragma once

#include <QByteArray>
#include <QString>

class Connection;

// Rows sent to PostgreSQL through libpq's COPY in its text format, a statement of many
// rows at a time, each within the connection's statement limit.
class PostgresCopy
{
public:
    static constexpr int rowsPerStatement = 10'000;

    // statement: "COPY table (columns) FROM STDIN"; what begins the message of a failure.
    PostgresCopy(Connection &connection, QString statement, QString what);

    // A field of the row being made; a null text is an empty field (\N).
    void add(const QString &text);
    void add(qint64 number);
    // Ends the row; sends the rows gathered when there are enough. Throws DatabaseError.
    void endRow();
    // Sends what is left. Throws DatabaseError.
    void finish();

private:
    void separate();
    void flush();

    Connection &m_connection;
    QByteArray m_statement;
    QString m_what;
    QByteArray m_rows;
    int m_pending = 0;
    bool m_rowStarted = false;
};
