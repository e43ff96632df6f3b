#include "PostgresHistoryRows.h"

#include "Connection.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "KaoqinError.h"
#include "PostgresEngine.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QtEndian>

#include <libpq-fe.h>

#include <cstring>

namespace {

// The binary form's header: its signature, then flags and the length of an extension.
constexpr char signature[] = "PGCOPY\n\377\r\n";
constexpr qsizetype signatureSize = 11;
constexpr qint16 fields = 12;
constexpr qint16 trailer = -1;
constexpr char jsonbVersion = 1;

// A timestamptz in PostgreSQL's binary form (microseconds since 2000-01-01 UTC) as
// to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US') writes it, for years 1000 to 9999.
QByteArrayView utcText(qint64 microseconds, char (&text)[26])
{
    constexpr qint64 perDay = 86'400'000'000;
    qint64 days = microseconds / perDay;
    qint64 time = microseconds % perDay;
    if (time < 0) {
        time += perDay;
        --days;
    }
    // Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
    const qint64 z = days + 10'957 + 719'468;
    const qint64 era = (z >= 0 ? z : z - 146'096) / 146'097;
    const qint64 dayOfEra = z - era * 146'097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const qint64 month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const auto put = [&text](int at, qint64 value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char('0' + value % 10);
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = ' ';
    put(11, time / 3'600'000'000, 2);
    text[13] = ':';
    put(14, time / 60'000'000 % 60, 2);
    text[16] = ':';
    put(17, time / 1'000'000 % 60, 2);
    text[19] = '.';
    put(20, time % 1'000'000, 6);
    return QByteArrayView(text, 26);
}

QString readFailure()
{
    return QCoreApplication::translate("HistoryRows", "Cannot read the history");
}

} // namespace

PostgresHistoryRows::PostgresHistoryRows(Connection &connection, const QString &history, bool withReverts)
    : m_connection(connection)
    , m_history(history)
    , m_withReverts(withReverts)
{
}

PostgresHistoryRows::~PostgresHistoryRows()
{
    drain();
    release();
}

void PostgresHistoryRows::begin(qint64 first, qint64 last, bool byNumber)
{
    drain();
    release();
    m_conn = PostgresEngine::handleOf(m_connection.database());
    // The time as the server's number, written out here as to_char writes it, which saves
    // the server most of its work; to_char's own text for times outside years 1000 to 9999.
    // The jsonb in its binary form, which is its text without a cast to text. The reverted
    // entry's number as the text its hash covers. Only the bounds that bound anything, so
    // that the whole history as stored is a plain scan of the table, whatever the planner
    // would guess for a range.
    QStringList bounds;
    if (first != HistoryRows::toStart)
        bounds << QStringLiteral("id >= %1").arg(first);
    if (last != HistoryRows::toEnd)
        bounds << QStringLiteral("id <= %1").arg(last);
    const QByteArray statement =
        QStringLiteral("COPY (SELECT id, at, CASE WHEN at >= '1000-01-01 00:00:00+00' AND at < '10000-01-01 00:00:00+00' "
                       "THEN NULL ELSE to_char(at AT TIME ZONE 'UTC', %1) END, host, os_user, db_role, action, row_key, "
                       "before, after, hash, %3 FROM %2%4%5) TO STDOUT (FORMAT binary)")
            .arg(Engine::quoteName(PostgresHistoryDialect::timeFormat), m_history,
                 m_withReverts ? QStringLiteral("reverts::text") : QStringLiteral("NULL::text"),
                 bounds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + bounds.join(QStringLiteral(" AND ")),
                 byNumber ? QStringLiteral(" ORDER BY id") : QString())
            .toUtf8();
    QString error;
    m_copying = m_connection.executeDirect([&] {
        if (!m_conn)
            return false;
        // A scan of a large table joins one of it already going (a backup's, a report's) and
        // wraps around at the end: the history would come from its middle and be read twice.
        // For the transaction the reading is in (check's snapshot) and no longer.
        if (!byNumber) {
            PGresult *set = PQexec(m_conn, "SET LOCAL synchronize_seqscans = off");
            const bool isSet = PQresultStatus(set) == PGRES_COMMAND_OK;
            if (!isSet)
                error = QString::fromUtf8(PQresultErrorMessage(set));
            PQclear(set);
            if (!isSet)
                return false;
        }
        PGresult *result = PQexec(m_conn, statement.constData());
        const bool copying = PQresultStatus(result) == PGRES_COPY_OUT;
        if (!copying)
            error = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        return copying;
    });
    m_header = true;
    if (!m_copying)
        fail(error);
}

bool PostgresHistoryRows::next(HistoryEntryBytes &entry)
{
    for (;;) {
        if (m_next == m_rows.size() && !fetch())
            return false;
        const Row &row = m_rows[m_next++];
        if (parse(row.data, row.size, entry))
            return true;
    }
}

void PostgresHistoryRows::finish()
{
    drain();
    release();
}

void PostgresHistoryRows::seal(const QList<Seal> &seals)
{
    if (!seals.isEmpty())
        throw DatabaseError(QCoreApplication::translate("HistoryRows", "Cannot seal the history"));
}

void PostgresHistoryRows::append(const QString &)
{
    throw DatabaseError(QCoreApplication::translate("HistoryRows", "Cannot seal the history"));
}

bool PostgresHistoryRows::fetch()
{
    release();
    if (!m_copying)
        return false;
    QString error;
    const bool fetched = m_connection.executeDirect([&] {
        for (qsizetype bytes = 0; bytes < bytesPerFetch;) {
            char *data = nullptr;
            const int size = PQgetCopyData(m_conn, &data, 0);
            if (size > 0) {
                m_rows.push_back({data, size});
                bytes += size;
            } else if (size == -1) {
                return endCopy(error);
            } else {
                error = QString::fromUtf8(PQerrorMessage(m_conn));
                return false;
            }
        }
        return true;
    });
    if (!fetched)
        fail(error);
    return !m_rows.empty();
}

// A row of the binary form: the number of fields, then each field's length (-1: null) and bytes.
bool PostgresHistoryRows::parse(const char *data, qsizetype size, HistoryEntryBytes &entry)
{
    const char *at = data;
    const char *const end = data + size;
    const auto malformed = [this] {
        fail(QCoreApplication::translate("HistoryRows", "the server sent the entries in a form kaoqin does not read"));
    };
    const auto take = [&](qsizetype bytes) {
        if (end - at < bytes)
            malformed();
        const char *taken = at;
        at += bytes;
        return taken;
    };
    if (m_header) {
        m_header = false;
        if (std::memcmp(take(signatureSize), signature, signatureSize) != 0)
            malformed();
        take(4); // flags: none that matter for these types
        take(qsizetype(qFromBigEndian<quint32>(take(4))));
        if (at == end)
            return false;
    }
    const qint16 count = qFromBigEndian<qint16>(take(2));
    if (count == trailer)
        return false;
    if (count != fields)
        malformed();
    QByteArrayView values[fields];
    for (QByteArrayView &value : values) {
        const qint32 length = qFromBigEndian<qint32>(take(4));
        if (length < -1)
            malformed();
        if (length >= 0)
            value = QByteArrayView(take(length), length);
    }
    if (at != end || values[0].size() != 8 || values[7].size() != 8 || (values[1].size() != 8 && !values[1].isNull()))
        malformed();
    // jsonb's binary form is a version number and then its text, as ::text writes it.
    const auto jsonText = [&](QByteArrayView &json) {
        if (json.isNull())
            return;
        if (json.isEmpty() || json.front() != jsonbVersion)
            malformed();
        json = json.sliced(1);
    };
    jsonText(values[8]);
    jsonText(values[9]);
    entry.id = qFromBigEndian<qint64>(values[0].data());
    entry.at = values[2].isNull() && !values[1].isNull() ? utcText(qFromBigEndian<qint64>(values[1].data()), m_time) : values[2];
    entry.host = values[3];
    entry.osUser = values[4];
    entry.dbRole = values[5];
    entry.action = values[6];
    entry.rowKey = qFromBigEndian<qint64>(values[7].data());
    entry.before = values[8];
    entry.after = values[9];
    entry.hash = values[10];
    entry.reverts = values[11];
    return true;
}

void PostgresHistoryRows::release()
{
    for (const Row &row : m_rows)
        PQfreemem(row.data);
    m_rows.clear();
    m_next = 0;
}

bool PostgresHistoryRows::endCopy(QString &error)
{
    m_copying = false;
    while (PGresult *result = PQgetResult(m_conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        if (PQstatus(m_conn) != CONNECTION_OK)
            break;
    }
    if (PQstatus(m_conn) != CONNECTION_OK && error.isEmpty())
        error = QString::fromUtf8(PQerrorMessage(m_conn));
    return error.isEmpty();
}

void PostgresHistoryRows::drain() noexcept
{
    if (!m_copying)
        return;
    try {
        m_connection.executeDirect([&] {
            char *data = nullptr;
            while (PQgetCopyData(m_conn, &data, 0) > 0)
                PQfreemem(data);
            QString ignored;
            return endCopy(ignored);
        });
    } catch (...) {
    }
    m_copying = false;
}

void PostgresHistoryRows::fail(const QString &error)
{
    drain();
    release();
    throw DatabaseError(
        m_connection.failure(readFailure(), QSqlError(QString(), error.trimmed(), QSqlError::StatementError)));
}
