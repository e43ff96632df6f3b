#include "PostgresCopy.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "PostgresEngine.h"

#include <QSqlError>

#include <libpq-fe.h>

PostgresCopy::PostgresCopy(Connection &connection, QString statement, QString what)
    : m_connection(connection)
    , m_statement(statement.toUtf8())
    , m_what(std::move(what))
{
}

void PostgresCopy::separate()
{
    if (m_rowStarted)
        m_rows += '\t';
    m_rowStarted = true;
}

void PostgresCopy::add(const QString &text)
{
    separate();
    if (text.isNull()) {
        m_rows += "\\N";
        return;
    }
    for (const char byte : text.toUtf8()) {
        switch (byte) {
        case '\\': m_rows += "\\\\"; break;
        case '\t': m_rows += "\\t"; break;
        case '\n': m_rows += "\\n"; break;
        case '\r': m_rows += "\\r"; break;
        default: m_rows += byte;
        }
    }
}

void PostgresCopy::add(qint64 number)
{
    separate();
    m_rows += QByteArray::number(number);
}

void PostgresCopy::endRow()
{
    m_rows += '\n';
    m_rowStarted = false;
    if (++m_pending >= rowsPerStatement)
        flush();
}

void PostgresCopy::finish()
{
    flush();
}

void PostgresCopy::flush()
{
    if (m_pending == 0)
        return;
    QString error;
    const bool sent = m_connection.executeDirect([&] {
        PGconn *conn = PostgresEngine::handleOf(m_connection.database());
        if (!conn)
            return false;
        PGresult *started = PQexec(conn, m_statement.constData());
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        PQclear(started);
        if (!copying) {
            error = QString::fromUtf8(PQerrorMessage(conn));
            return false;
        }
        bool ok = PQputCopyData(conn, m_rows.constData(), int(m_rows.size())) == 1;
        ok = PQputCopyEnd(conn, ok ? nullptr : "the rows could not be sent") == 1 && ok;
        while (PGresult *result = PQgetResult(conn)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && ok) {
                error = QString::fromUtf8(PQresultErrorMessage(result));
                ok = false;
            }
            PQclear(result);
            if (PQstatus(conn) != CONNECTION_OK)
                break;
        }
        if (!ok && error.isEmpty())
            error = QString::fromUtf8(PQerrorMessage(conn));
        return ok && PQstatus(conn) == CONNECTION_OK;
    });
    m_rows.resize(0);
    m_pending = 0;
    if (!sent)
        throw DatabaseError(m_connection.failure(m_what, QSqlError(QString(), error.trimmed(), QSqlError::StatementError),
                                                 Connection::Statement::Write));
}
