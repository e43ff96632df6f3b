#include "ParadoxCopyWriter.h"

#include "AttendanceStore.h"
#include "Connection.h"
#include "KaoqinError.h"
#include "PostgresEngine.h"

#include <QDate>
#include <QSqlError>
#include <QTime>

#include <libpq-fe.h>

namespace {

// COPY's text format: a tab between fields, a newline after each row, \N for empty.
void appendText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char byte : utf8) {
        switch (byte) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += byte;
        }
    }
}

// Digits written directly: the import formats millions of dates and times.
void appendDigits(QByteArray &out, int value, int width)
{
    char digits[12];
    int at = int(sizeof digits);
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while ((value > 0 || int(sizeof digits) - at < width) && at > 0);
    out.append(digits + at, qsizetype(sizeof digits) - at);
}

void appendDate(QByteArray &out, QDate date)
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
}

void appendTime(QByteArray &out, QTime time)
{
    appendDigits(out, time.hour(), 2);
    out += ':';
    appendDigits(out, time.minute(), 2);
    out += ':';
    appendDigits(out, time.second(), 2);
    out += '.';
    appendDigits(out, time.msec(), 3);
}

void appendValue(QByteArray &out, FieldKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        out += "\\N";
        return;
    }
    switch (kind) {
    case FieldKind::String: appendText(out, value.toString()); break;
    case FieldKind::Date: appendDate(out, value.toDate()); break;
    case FieldKind::Time: appendTime(out, value.toTime()); break;
    }
}

} // namespace

ParadoxCopyWriter::ParadoxCopyWriter(AttendanceStore &store, const QString &source)
    : m_store(store)
    , m_source(source)
    , m_statement(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(store.table(), store.columnList()).toUtf8())
{
}

void ParadoxCopyWriter::add(const QList<QVariant> &values, qint64 record)
{
    const FieldDefs &fields = m_store.fields();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_rows += '\t';
        appendValue(m_rows, fields.at(i).kind, values.at(i));
    }
    m_rows += '\n';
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
    try {
        QString ignored;
        m_store.connection().executeDirect([&] { return collect(ignored); });
    } catch (const KaoqinError &) {
    }
}

void ParadoxCopyWriter::finish()
{
    flush();
    if (m_inFlight)
        run(&ParadoxCopyWriter::collect, m_sentFirst, m_sentLast);
}

// The server stores one statement's rows while the next statement's rows are made ready.
void ParadoxCopyWriter::flush()
{
    if (m_pending == 0)
        return;
    if (m_inFlight)
        run(&ParadoxCopyWriter::collect, m_sentFirst, m_sentLast);
    run(&ParadoxCopyWriter::send, m_firstRecord, m_lastRecord);
    m_sentFirst = m_firstRecord;
    m_sentLast = m_lastRecord;
    m_rows.resize(0); // keeps the buffer for the next statement
    m_pending = 0;
}

void ParadoxCopyWriter::run(bool (ParadoxCopyWriter::*step)(QString &), qint64 first, qint64 last)
{
    QString error;
    if (!m_store.connection().executeDirect([&] { return (this->*step)(error); }))
        m_store.fail(tr("Cannot write records %1 to %2 of %3").arg(first).arg(last).arg(m_source),
                     QSqlError(QString(), error.trimmed(), QSqlError::StatementError));
}

bool ParadoxCopyWriter::send(QString &error)
{
    PGconn *conn = PostgresEngine::handleOf(m_store.database());
    if (!conn) {
        error = tr("the connection is closed");
        return false;
    }
    PGresult *started = PQexec(conn, m_statement.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying) {
        error = QString::fromUtf8(PQerrorMessage(conn));
        return false;
    }
    bool sent = PQputCopyData(conn, m_rows.constData(), int(m_rows.size())) == 1;
    sent = PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") == 1 && sent;
    m_inFlight = true;
    if (!sent) {
        error = QString::fromUtf8(PQerrorMessage(conn));
        QString more;
        collect(more);
    }
    return sent;
}

// Reads every result of the statement sent last, so that the connection is ready for the next.
bool ParadoxCopyWriter::collect(QString &error)
{
    m_inFlight = false;
    PGconn *conn = PostgresEngine::handleOf(m_store.database());
    if (!conn) {
        error = tr("the connection is closed");
        return false;
    }
    bool ok = true;
    while (PGresult *result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && ok) {
            error = QString::fromUtf8(PQresultErrorMessage(result));
            ok = false;
        }
        PQclear(result);
        if (PQstatus(conn) != CONNECTION_OK)
            break;
    }
    return ok && PQstatus(conn) == CONNECTION_OK;
}
