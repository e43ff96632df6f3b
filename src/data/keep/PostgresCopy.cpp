#include "PostgresCopy.h"

#include "Connection.h"
#include "CopyDataSender.h"
#include "KaoqinError.h"
#include "PostgresEngine.h"

#include <QSqlError>

#include <libpq-fe.h>

PostgresCopy::PostgresCopy(Connection &connection, QString statement, QString what, Flow flow)
    : m_connection(connection)
    , m_statement(statement.toUtf8())
    , m_what(std::move(what))
    , m_flow(flow)
{
}

PostgresCopy::~PostgresCopy()
{
    if (m_copying)
        abandon();
}

void PostgresCopy::separate()
{
    if (m_rowStarted)
        m_rows += '\t';
    m_rowStarted = true;
}

void PostgresCopy::add(const QString &text)
{
    if (text.isNull())
        addNull();
    else
        add(QByteArrayView(text.toUtf8()));
}

void PostgresCopy::addNull()
{
    separate();
    m_rows += "\\N";
}

void PostgresCopy::add(QByteArrayView utf8)
{
    separate();
    // Runs without a character COPY escapes go in whole.
    qsizetype run = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char *escaped = nullptr;
        switch (utf8[i]) {
        case '\\': escaped = "\\\\"; break;
        case '\t': escaped = "\\t"; break;
        case '\n': escaped = "\\n"; break;
        case '\r': escaped = "\\r"; break;
        default: continue;
        }
        m_rows.append(utf8.sliced(run, i - run));
        m_rows.append(escaped);
        run = i + 1;
    }
    m_rows.append(utf8.sliced(run));
}

void PostgresCopy::add(qint64 number)
{
    separate();
    m_rows += QByteArray::number(number);
}

namespace {

QString stateOf(const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

// About a megabyte at a time: the server parses one while the next is made.
constexpr qsizetype bytesPerSend = 1 << 20;

} // namespace

void PostgresCopy::endRow()
{
    m_rows += '\n';
    m_rowStarted = false;
    ++m_pending;
    if (m_pending >= rowsPerStatement || (m_flow == Flow::Stream && m_rows.size() >= bytesPerSend))
        send();
}

void PostgresCopy::finish()
{
    send();
    if (m_copying)
        end(nullptr);
}

void PostgresCopy::abandon()
{
    m_rows.resize(0);
    m_pending = 0;
    if (m_copying) {
        try {
            end("the rows were abandoned");
        } catch (const DatabaseError &) {
            // The server's refusal is what was asked for.
        }
    }
}

void PostgresCopy::start()
{
    QString error;
    QString state;
    PGconn *conn = nullptr;
    const bool started = m_connection.executeDirect([&] {
        conn = PostgresEngine::handleOf(m_connection.database());
        if (!conn)
            return false;
        PGresult *result = PQexec(conn, m_statement.constData());
        const bool copying = PQresultStatus(result) == PGRES_COPY_IN;
        if (!copying) {
            error = QString::fromUtf8(PQerrorMessage(conn));
            state = stateOf(result);
        }
        PQclear(result);
        return copying;
    });
    if (!started)
        fail(error, state);
    m_copying = true;
    if (!m_sender)
        m_sender = std::make_unique<CopyDataSender>(conn);
}

void PostgresCopy::send()
{
    if (m_pending == 0)
        return;
    if (!m_copying)
        start();
    m_pending = 0;
    // Waits only while the rows before are still on their way.
    QString error;
    if (!m_connection.executeDirect([&] { return m_sender->send(m_rows, error); })) {
        m_rows.resize(0);
        end("the rows could not be sent");
    }
    if (m_flow == Flow::Statements)
        end(nullptr);
}

// Ends the COPY (refused by the server when a refusal is given) once its rows are sent,
// and reads its outcome.
void PostgresCopy::end(const char *refusal)
{
    m_copying = false;
    QString error;
    QString state;
    const bool ended = m_connection.executeDirect([&] {
        PGconn *conn = PostgresEngine::handleOf(m_connection.database());
        if (!conn)
            return false;
        QString unsent;
        const bool allSent = m_sender->wait(unsent);
        bool ok = PQputCopyEnd(conn, allSent ? refusal : "the rows could not be sent") == 1 && allSent;
        while (PGresult *result = PQgetResult(conn)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty()) {
                error = QString::fromUtf8(PQresultErrorMessage(result));
                state = stateOf(result);
                ok = false;
            }
            PQclear(result);
            if (PQstatus(conn) != CONNECTION_OK)
                break;
        }
        if (!ok && error.isEmpty())
            error = allSent ? QString::fromUtf8(PQerrorMessage(conn)) : unsent;
        return ok && PQstatus(conn) == CONNECTION_OK;
    });
    if (!ended)
        fail(error, state);
}

// The server's refusals carry their SQLSTATE; an error without one is the client
// library's own, a connection that broke.
void PostgresCopy::fail(const QString &error, const QString &state)
{
    throw DatabaseError(m_connection.failure(
        m_what, QSqlError(QString(), error.trimmed(), QSqlError::StatementError, state), Connection::Statement::Write));
}
