/*
 * Loads rows into PostgreSQL with one COPY statement per batch. add() formats rows into m_rows
 * until flush() sends them, and the batch's result is read by the next flush() or by finish(), so
 * a refused row may be reported late. With a chain, rows take the chain's format, and their result
 * is read at once so that a second COPY can send the entries. m_inFlight marks a statement whose
 * results are still unread. finish() must end the work, or the last rows are never sent.
 */
#include "ParadoxCopyWriter.h"

#include "AttendanceStore.h"
#include "CopyText.h"
#include "Connection.h"
#include "KaoqinError.h"
#include "ParadoxImportChain.h"
#include "PostgresEngine.h"

#include <QDate>
#include <QSqlError>
#include <QTime>

#include <libpq-fe.h>

namespace {

// An unset value becomes COPY's \N marker, which keeps it apart from an empty text.
void appendValue(QByteArray &out, FieldKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        out += "\\N";
        return;
    }
    switch (kind) {
    case FieldKind::String: CopyText::append(out, value.toString().toUtf8()); break;
    case FieldKind::Date: CopyText::appendDate(out, value.toDate()); break;
    case FieldKind::Time:
        CopyText::appendClock(out, value.toTime());
        out += '.';
        CopyText::appendDigits(out, value.toTime().msec(), 3);
        break;
    }
}

} // namespace

ParadoxCopyWriter::ParadoxCopyWriter(AttendanceStore &store, const QString &source)
    : m_store(store)
    , m_source(source)
    , m_statement(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(store.table(), store.columnList()).toUtf8())
{
}

// Must run before the first add(): a chain changes both the statement and the row format, and one
// batch cannot mix the two. Without a chain the plain statement stays.
void ParadoxCopyWriter::recordEntriesIn(HistoryRecorder &recorder)
{
    Q_UNUSED(recorder)
    m_chain = ParadoxImportChain::begin(m_store);
    if (m_chain)
        m_statement = m_chain->rowsStatement();
}

void ParadoxCopyWriter::add(const QList<QVariant> &values, qint64 record)
{
    if (m_chain) {
        m_chain->add(m_rows, values);
    } else {
        const FieldDefs &fields = m_store.fields();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                m_rows += '\t';
            appendValue(m_rows, fields.at(i).kind, values.at(i));
        }
        m_rows += '\n';
    }
    // Remembers the range of source records in the batch, which error messages name.
    if (m_pending++ == 0)
        m_firstRecord = record;
    m_lastRecord = record;
    if (m_pending >= rowsPerStatement)
        flush();
}

ParadoxCopyWriter::~ParadoxCopyWriter()
{
    // Leaves the connection ready for the rollback that follows a failure; a lost one is
    // not connected again here.
    if (!m_inFlight || m_store.connection().isLost())
        return;
    // Errors are dropped because this may run while another exception unwinds, when a second one
    // leaving the destructor would end the program.
    try {
        QString ignored;
        m_store.connection().executeDirect([&] { return collect(ignored); });
    } catch (const KaoqinError &) {
    }
}

void ParadoxCopyWriter::finish()
{
    flush();
    // The last statement sent has not been answered yet; without this its failure would go
    // unnoticed.
    if (m_inFlight)
        run(&ParadoxCopyWriter::collect, m_sentFirst, m_sentLast);
    if (m_chain)
        m_chain->finish();
}

// The server stores one statement's rows while the next statement's rows are made ready.
void ParadoxCopyWriter::flush()
{
    if (m_pending == 0)
        return;
    // The connection handles one statement at a time, so the earlier results are read first. If
    // records 1 to 500 were refused, that shows while 501 to 1,000 wait in m_rows, and the message
    // still names 1 to 500.
    if (m_inFlight)
        run(&ParadoxCopyWriter::collect, m_sentFirst, m_sentLast);
    if (m_chain)
        ParadoxImportChain::endRows(m_rows);
    run(&ParadoxCopyWriter::send, m_firstRecord, m_lastRecord);
    if (m_chain) {
        // The rows first: their entries name their keys. The entries are stored while
        // the next rows are read and hashed.
        run(&ParadoxCopyWriter::collect, m_firstRecord, m_lastRecord);
        m_entries = m_chain->takeEntries();
        run(&ParadoxCopyWriter::sendEntries, m_firstRecord, m_lastRecord);
    }
    m_sentFirst = m_firstRecord;
    m_sentLast = m_lastRecord;
    m_rows.resize(0); // keeps the buffer for the next statement
    m_pending = 0;
}

void ParadoxCopyWriter::run(bool (ParadoxCopyWriter::*step)(QString &), qint64 first, qint64 last)
{
    QString error;
    // Cleared so that a step failing without an SQLSTATE, as on a closed connection, does not show
    // the code of an earlier one.
    m_state.clear();
    // The server's SQLSTATE tells a refused row from a lost connection.
    if (!m_store.connection().executeDirect([&] { return (this->*step)(error); }))
        m_store.fail(tr("Cannot write records %1 to %2 of %3").arg(first).arg(last).arg(m_source),
                     QSqlError(QString(), error.trimmed(), QSqlError::StatementError, m_state));
}

bool ParadoxCopyWriter::send(QString &error)
{
    return sendCopy(m_statement, m_rows, error);
}

bool ParadoxCopyWriter::sendEntries(QString &error)
{
    return sendCopy(m_chain->entriesStatement(), m_entries, error);
}

bool ParadoxCopyWriter::sendCopy(const QByteArray &statement, const QByteArray &data, QString &error)
{
    PGconn *conn = PostgresEngine::handleOf(m_store.database());
    if (!conn) {
        error = tr("the connection is closed");
        return false;
    }
    PGresult *started = PQexec(conn, statement.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    if (!copying) {
        error = QString::fromUtf8(PQerrorMessage(conn));
        m_state = PostgresEngine::stateOf(started);
    }
    PQclear(started);
    if (!copying)
        return false;
    bool sent = PQputCopyData(conn, data.constData(), int(data.size())) == 1;
    // Called even when sending failed, since the COPY must be ended; the message then makes the
    // server fail the statement instead of storing part of the rows.
    sent = PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") == 1 && sent;
    m_inFlight = true;
    if (!sent) {
        // The message is taken before collect() reads the results, whose own text goes to a
        // separate string; collect() may still set m_state.
        error = QString::fromUtf8(PQerrorMessage(conn));
        QString more;
        collect(more);
    }
    return sent;
}

// Reads every result of the statement sent last, so that the connection is ready for the next.
bool ParadoxCopyWriter::collect(QString &error)
{
    // Cleared before anything can fail, so that the destructor does not collect the same statement
    // again.
    m_inFlight = false;
    PGconn *conn = PostgresEngine::handleOf(m_store.database());
    if (!conn) {
        error = tr("the connection is closed");
        return false;
    }
    bool ok = true;
    while (PGresult *result = PQgetResult(conn)) {
        // Only the first failure is kept; later results are read just to empty the connection.
        if (PQresultStatus(result) != PGRES_COMMAND_OK && ok) {
            error = QString::fromUtf8(PQresultErrorMessage(result));
            m_state = PostgresEngine::stateOf(result);
            ok = false;
        }
        PQclear(result);
        // A broken connection has no next statement to be made ready for, so reading stops.
        if (PQstatus(conn) != CONNECTION_OK)
            break;
    }
    return ok && PQstatus(conn) == CONNECTION_OK;
}
