/*
 * Builds rows in memory as COPY text or binary and streams them to PostgreSQL through libpq. The
 * add methods append fields to m_rows, endRow() closes a row and passes the gathered bytes to
 * send(), which starts the COPY if none is open and gives the bytes to the sending thread. end()
 * waits for that thread, closes the COPY and reads the server's verdict, which fail() turns into a
 * DatabaseError. m_copying tells whether the server is still reading rows, and so whether there is
 * anything to end or abandon.
 */
#include "PostgresCopy.h"

#include "Connection.h"
#include "CopyBinary.h"
#include "CopyDataSender.h"
#include "CopyText.h"
#include "KaoqinError.h"
#include "PostgresEngine.h"
#include "TimeOfDay.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QtEndian>

#include <libpq-fe.h>

PostgresCopy::PostgresCopy(Connection &connection, QString statement, QString what, Flow flow, Format format)
    : m_connection(connection)
    , m_statement(statement.toUtf8())
    , m_what(std::move(what))
    , m_flow(flow)
    , m_format(format)
{
    if (m_format == Format::Binary)
        m_statement += " WITH (FORMAT binary)";
}

// After finish() m_copying is false and nothing happens here; during unwinding this frees the
// connection for the caller's ROLLBACK.
PostgresCopy::~PostgresCopy()
{
    if (m_copying)
        abandon();
}

// Called once before a field's bytes are written. In text it puts a tab before each field but the
// row's first; in binary the first field opens the row and every field is counted for endRow().
void PostgresCopy::separate()
{
    if (m_format == Format::Text) {
        if (m_rowStarted)
            m_rows += '\t';
        m_rowStarted = true;
        return;
    }
    if (!m_rowStarted) {
        if (m_headerDue)
            CopyBinary::appendHeader(m_rows);
        m_headerDue = false;
        // Taken after the header, so it points at the row's own count; an offset stays right when
        // m_rows grows and moves.
        m_rowAt = m_rows.size();
        CopyBinary::beginRow(m_rows, 0); // its count of fields is written at its end
        m_fieldsInRow = 0;
        m_rowStarted = true;
    }
    ++m_fieldsInRow;
}

// An empty but not null text becomes an empty value, which the server keeps apart from NULL.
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
    if (m_format == Format::Binary)
        CopyBinary::appendNull(m_rows);
    else
        m_rows += "\\N";
}

void PostgresCopy::add(QByteArrayView utf8)
{
    separate();
    if (m_format == Format::Binary) {
        CopyBinary::appendText(m_rows, utf8);
        return;
    }
    CopyText::append(m_rows, utf8);
}

void PostgresCopy::add(qint64 number)
{
    separate();
    if (m_format == Format::Binary)
        CopyBinary::appendInt64(m_rows, number);
    else
        m_rows += QByteArray::number(number);
}

// The text form goes through the text overload, which calls separate() itself; calling it here as
// well would write a second tab and so an extra field.
void PostgresCopy::add(QDate date)
{
    if (m_format == Format::Text)
        return add(CalendarDate::toStorage(date));
    separate();
    CopyBinary::appendDate(m_rows, date);
}

void PostgresCopy::add(QTime time)
{
    if (m_format == Format::Text)
        return add(TimeOfDay::toStorage(time));
    separate();
    CopyBinary::appendTime(m_rows, time);
}

// In text the zone is appended straight after the field, with no separator between: "2024-03-01
// 08:00:00.5" goes out as "2024-03-01 08:00:00.5+00". Without it the server would read the time in
// the session's zone. A text refused in binary throws with the row half made, so this COPY can
// only be abandoned.
void PostgresCopy::addUtcTime(QByteArrayView text)
{
    if (m_format == Format::Text) {
        add(text);
        m_rows += "+00"; // the history's times are UTC
        return;
    }
    separate();
    if (!CopyBinary::appendUtcTime(m_rows, text))
        throw DatabaseError(QCoreApplication::translate("PostgresCopy", "%1: the time \"%2\" is not a time in UTC")
                                .arg(m_what, QString::fromUtf8(text)));
}

void PostgresCopy::addJsonb(QByteArrayView json)
{
    if (m_format == Format::Text)
        return add(json);
    separate();
    CopyBinary::appendJsonb(m_rows, json);
}

namespace {

// About a megabyte at a time: the server parses one while the next is made.
constexpr qsizetype bytesPerSend = 1 << 20;

} // namespace

// The count goes out as two bytes, high byte first: 11 fields give 00 0B. It is written over the
// place separate() reserved, so in binary a row needs at least one field before this is called.
void PostgresCopy::endRow()
{
    if (m_format == Format::Binary)
        qToBigEndian(qint16(m_fieldsInRow), m_rows.data() + m_rowAt);
    else
        m_rows += '\n';
    m_rowStarted = false;
    ++m_pending;
    // A stream also sends early by size; a COPY per batch goes by rows alone, so that a caller can
    // count on its end after exactly rowsPerStatement rows.
    if (m_pending >= rowsPerStatement || (m_flow == Flow::Stream && m_rows.size() >= bytesPerSend))
        send();
}

// With Flow::Statements send() has already ended its COPY, and with no rows at all none was
// started; end() is then not called.
void PostgresCopy::finish()
{
    send();
    if (m_copying)
        end(nullptr);
}

// Rows not yet sent are dropped, then the COPY is ended with a refusal. end() reports that refusal
// by throwing, and the catch keeps it from leaving the destructor.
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
        // PQexec returns as soon as the server is ready to read rows; the connection then stays in
        // COPY mode until end().
        PGresult *result = PQexec(conn, m_statement.constData());
        const bool copying = PQresultStatus(result) == PGRES_COPY_IN;
        if (!copying) {
            error = QString::fromUtf8(PQerrorMessage(conn));
            // Read before PQclear() frees the result that carries it.
            state = PostgresEngine::stateOf(result);
        }
        PQclear(result);
        return copying;
    });
    if (!started)
        fail(error, state);
    // Set only after the server accepted the statement, so a refused one leaves nothing for the
    // destructor to end.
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
    // Reset before anything can throw, so that these rows are not sent a second time.
    m_pending = 0;
    // Waits only while the rows before are still on their way.
    QString error;
    if (!m_connection.executeDirect([&] { return m_sender->send(m_rows, error); })) {
        m_rows.resize(0);
        // The error text is not used here: end() asks the sender again through wait() and throws
        // with what it learns.
        end("the rows could not be sent");
    }
    if (m_flow == Flow::Statements)
        end(nullptr);
}

// Ends the COPY (refused by the server when a refusal is given) once its rows are sent,
// and reads its outcome.
void PostgresCopy::end(const char *refusal)
{
    // Cleared first, so that a throw from here does not make the destructor end the same COPY
    // twice. The next COPY, if there is one, needs a binary header of its own.
    m_copying = false;
    m_headerDue = true;
    QString error;
    QString state;
    const bool ended = m_connection.executeDirect([&] {
        // The sending thread is done with the connection before anything else is decided.
        QString unsent;
        bool allSent = m_sender->wait(unsent);
        PGconn *conn = PostgresEngine::handleOf(m_connection.database());
        if (!conn)
            return false;
        // The trailer is sent from this thread, which is allowed because wait() has returned. It
        // marks a complete binary stream, so it is left out when rows are missing or the COPY is
        // being refused.
        if (allSent && !refusal && m_format == Format::Binary) {
            QByteArray trailer;
            CopyBinary::appendTrailer(trailer);
            allSent = PQputCopyData(conn, trailer.constData(), int(trailer.size())) == 1;
            if (!allSent)
                unsent = QString::fromUtf8(PQerrorMessage(conn));
        }
        // A null message ends the COPY normally; any other makes the server fail it, so a partly
        // sent batch is not kept.
        bool ok = PQputCopyEnd(conn, allSent ? refusal : "the rows could not be sent") == 1 && allSent;
        // Results are read until there are none, or the connection would not take the next
        // statement. The first error is kept, and a broken connection ends the loop.
        while (PGresult *result = PQgetResult(conn)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty()) {
                error = QString::fromUtf8(PQresultErrorMessage(result));
                state = PostgresEngine::stateOf(result);
                ok = false;
            }
            PQclear(result);
            if (PQstatus(conn) != CONNECTION_OK)
                break;
        }
        // With no word from the server, the reason is the client library's: the sender's when rows
        // were left unsent, otherwise the connection's.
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
