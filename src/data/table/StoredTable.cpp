/*
 * Builds and runs the SQL for one table, with identifiers quoted once in the constructor. Page
 * reads go through select(), which returns rows in ascending key order whichever end it read from,
 * and a failed read throws. The three writes share one path: open a history record, fetch the
 * prepared statement, bind values in the order of its marks, run it through write(), finish it,
 * then commit the record. An exception on the way skips that commit. Update and remove report by
 * the number of affected rows whether the row was there to change.
 */
#include "StoredTable.h"

#include "Connection.h"
#include "DataLog.h"
#include "HistoryRecorder.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>

StoredTable::StoredTable(Connection &connection, const QString &table, QStringList columns)
    : m_connection(connection)
    , m_table(Engine::quoteIdentifier(table))
    , m_key(Engine::quoteIdentifier(connection.engine().keyColumn()))
    , m_columns(std::move(columns))
    , m_history(std::make_unique<HistoryRecorder>(connection, table))
    , m_tableName(table)
{
    // The key comes first and the columns follow in the order of m_columns; rowOf() reads them
    // back by that order.
    QStringList select{m_key};
    for (const QString &column : m_columns)
        select << Engine::quoteIdentifier(column);
    m_selectList = select.join(QStringLiteral(", "));
}

// Defined here because the header only declares HistoryRecorder and QSqlQuery, and unique_ptr
// needs the full types to delete them.
StoredTable::~StoredTable() = default;

void StoredTable::failRead(const QSqlQuery &query) const
{
    throw DatabaseError(m_connection.failure(QCoreApplication::translate("StoredTable", "Cannot read the table"), query.lastError()));
}

void StoredTable::failWrite(const QString &what, const QSqlQuery &query) const
{
    // A read-only store gets its own kind of error, so that callers can tell it from a write that
    // went wrong.
    if (m_connection.engine().isReadOnlyError(query.lastError()))
        throw DatabaseError::readOnly();
    throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
}

// first is the result column holding the key; head() passes 2 because the smallest and largest key
// stand before it.
StoredRow StoredTable::rowOf(const QSqlQuery &query, int first) const
{
    StoredRow row;
    row.key = query.value(first).toLongLong();
    row.values.reserve(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i)
        row.values.append(query.value(first + 1 + i));
    return row;
}

// where and order go into the statement as text, so callers build them only from quoted names and
// whole numbers. Under DESC the limit and offset count from the largest key down.
QList<StoredRow> StoredTable::select(const QString &where, const QString &order, qint64 limit, qint64 offset) const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY %4 %5 LIMIT %6 OFFSET %7")
                            .arg(m_selectList, m_table, where, m_key, order)
                            .arg(limit)
                            .arg(offset);
    if (!m_connection.execute(query, sql))
        failRead(query);
    QList<StoredRow> rows;
    rows.reserve(limit);
    while (query.next())
        rows.append(rowOf(query));
    // next() returns false at the end and on an error alike; without this check a broken read
    // would pass for a short page.
    if (query.lastError().isValid())
        failRead(query);
    // Of keys 1 to 12, rowsBefore(10, 3) reads 9, 8, 7 and hands back 7, 8, 9.
    if (order == u"DESC")
        std::reverse(rows.begin(), rows.end());
    return rows;
}

StoredTable::Head StoredTable::head(qint64 limit) const
{
    // min() and max() alone are each answered from one end of the key's index; an empty
    // table gives no row at all.
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2), %3 "
                                       "FROM %2 ORDER BY %1 LIMIT %4")
                            .arg(m_key, m_table, m_selectList)
                            .arg(limit);
    if (!m_connection.execute(query, sql))
        failRead(query);
    Head head;
    while (query.next()) {
        // Both range values repeat on each result row, so assigning them again changes nothing.
        // With no row, minKey stays unset, which marks the table as empty.
        head.minKey = query.value(0).toLongLong();
        head.maxKey = query.value(1).toLongLong();
        head.rows.append(rowOf(query, 2));
    }
    if (query.lastError().isValid())
        failRead(query);
    return head;
}

QList<StoredRow> StoredTable::rowsAfter(qint64 key, qint64 limit) const
{
    return select(QStringLiteral("WHERE %1 > %2").arg(m_key).arg(key), QStringLiteral("ASC"), limit, 0);
}

QList<StoredRow> StoredTable::rowsBefore(qint64 key, qint64 limit) const
{
    return select(QStringLiteral("WHERE %1 < %2").arg(m_key).arg(key), QStringLiteral("DESC"), limit, 0);
}

QList<StoredRow> StoredTable::rowsFromStart(qint64 offset, qint64 limit) const
{
    return select(QString(), QStringLiteral("ASC"), limit, offset);
}

// lastKey itself is included, and the offset counts back from it: offset 0 starts at the last row
// up to that key.
QList<StoredRow> StoredTable::rowsFromEnd(qint64 offset, qint64 limit, std::optional<qint64> lastKey) const
{
    const QString where = lastKey ? QStringLiteral("WHERE %1 <= %2").arg(m_key).arg(*lastKey) : QString();
    return select(where, QStringLiteral("DESC"), limit, offset);
}

std::optional<StoredRow> StoredTable::fetch(qint64 key) const
{
    const auto rows = select(QStringLiteral("WHERE %1 = %2").arg(m_key).arg(key), QStringLiteral("ASC"), 1, 0);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// A statement that gives no row throws, while an SQL NULL comes back as nullopt.
std::optional<qint64> StoredTable::scalar(const QString &sql) const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, sql) || !query.next())
        failRead(query);
    if (query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

QList<StoredRow> StoredTable::rowsWithKeys(const QList<qint64> &keys) const
{
    // PostgreSQL rejects an empty IN list, so no statement is sent for one.
    if (keys.isEmpty())
        return {};
    QStringList list;
    for (const qint64 key : keys)
        list << QString::number(key);
    // Rows come in key order, not in the order of the list. Missing keys are left out and a key
    // listed twice gives its row once, so the result can be shorter than the list.
    return select(QStringLiteral("WHERE %1 IN (%2)").arg(m_key, list.join(u',')), QStringLiteral("ASC"), keys.size(), 0);
}

StoredTable::Count StoredTable::countAll(std::optional<qint64> after) const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, countAllSql(after)) || !query.next())
        failRead(query);
    return countOf(query);
}

// With after given, the largest key is also taken from the newer rows only. The column order,
// count then key, is what countOf() reads.
QString StoredTable::countAllSql(std::optional<qint64> after) const
{
    const QString where = after ? QStringLiteral("WHERE %1 > %2").arg(m_key).arg(*after) : QString();
    return QStringLiteral("SELECT count(*), max(%1) FROM %2 %3").arg(m_key, m_table, where);
}

// The query must already stand on its result row.
StoredTable::Count StoredTable::countOf(const QSqlQuery &query)
{
    Count count;
    count.rows = query.value(0).toLongLong();
    // max() over no rows is NULL, which toLongLong() would turn into 0, a value that could be
    // taken for a key.
    if (!query.value(1).isNull())
        count.maxKey = query.value(1).toLongLong();
    return count;
}

qint64 StoredTable::positionOfKey(qint64 key) const
{
    return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 < %3").arg(m_table, m_key).arg(key)).value_or(0);
}

// Both bounds are included, so the row with the key itself counts.
qint64 StoredTable::rowsFromKey(qint64 key, qint64 lastKey) const
{
    return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 >= %3 AND %2 <= %4").arg(m_table, m_key).arg(key).arg(lastKey))
        .value_or(0);
}

// Returns the statement kept in slot, preparing it on first use. sql is ignored while the slot is
// filled, so a slot must get the same text each time. The reference holds until a new connection
// empties the slots.
QSqlQuery &StoredTable::prepared(std::unique_ptr<QSqlQuery> &slot, const QString &sql, const QString &what)
{
    // Asked for before the generations are compared, since connecting again is what makes the kept
    // statements invalid.
    QSqlDatabase &database = m_connection.database(); // connects again after a loss
    // Statements prepared on a connection that has since been made again are gone.
    if (m_generation != m_connection.generation()) {
        m_insert.reset();
        m_update.reset();
        m_remove.reset();
        m_generation = m_connection.generation();
    }
    if (!slot) {
        auto query = std::make_unique<QSqlQuery>(database);
        // Nothing is written before the statement is prepared.
        if (!m_connection.prepare(*query, sql))
            throw DatabaseError(m_connection.failure(what, query->lastError()));
        // Stored only after a successful prepare, so a failed attempt is made afresh on the next
        // call.
        slot = std::move(query);
    }
    return *slot;
}

// Only a serialization failure is tried again, and only once; after any other failure the error
// stays in query for failWrite(). The second run uses the same bound values. For an update this
// also repeats the comparison with the original values, so a row the other transaction changed no
// longer matches.
bool StoredTable::write(QSqlQuery &query)
{
    if (m_connection.execute(query))
        return true;
    if (!m_connection.engine().isSerializationFailure(query.lastError()))
        return false;
    // Another desk's change came first: once more, on a snapshot that holds it.
    qCInfo(lcData) << "a write lost a race with another transaction; once more:" << query.lastError().text();
    return m_connection.execute(query);
}

// Puts the statement together in one of two forms. Both answer with the new key and three numbers:
// others' rows before it, others' rows after it, and the largest key. The order of the marks is
// fixed: column values, the desk text where the engine has a desk source, the largest key in view
// and, in the WITH form only, the number of neighbours. insert() binds in exactly this order.
QString StoredTable::insertSql() const
{
    QStringList columns;
    QStringList marks;
    QStringList prefixed;
    for (const QString &column : std::as_const(m_columns)) {
        columns << Engine::quoteIdentifier(column);
        marks << QStringLiteral("?");
        prefixed << QStringLiteral("p.") + Engine::quoteIdentifier(column);
    }
    const QString desk = m_connection.engine().deskSource();
    const QString source = desk.isEmpty() ? QStringLiteral("VALUES (%1)").arg(marks.join(u','))
                                          : QStringLiteral("SELECT %1 FROM %2").arg(marks.join(u','), desk);
    // The third name stands for the new row: the table itself in RETURNING, written in the WITH
    // form. With 100 as the largest key in view, others' keys 101 and 102 and the new key 103, the
    // first count is 2 and the second 0.
    const QString counts = QStringLiteral("(SELECT count(*) FROM %1 AS o WHERE o.%2 > CAST(? AS bigint) AND o.%2 < %3.%2), "
                                          "(SELECT count(*) FROM %1 AS o WHERE o.%2 > %3.%2), "
                                          "(SELECT max(o.%2) FROM %1 AS o)");
    // The WITH form returns neighbouring rows too. Both halves of its UNION need equally many
    // columns, so the neighbours carry three NULLs where the new row has its counts.
    if (!m_connection.engine().writesInWith())
        return QStringLiteral("INSERT INTO %1 (%2) %3 RETURNING %4, %5")
            .arg(m_table, columns.join(u','), source, m_key, counts.arg(m_table, m_key, m_table));
    // The new row first, then the rows before it: the table as the statement began does
    // not hold the new row yet, so it comes from the insert's own answer.
    return QStringLiteral("WITH written AS (INSERT INTO %1 (%2) %3 RETURNING %4, %2) "
                          "SELECT %4, %2, %5 FROM written "
                          "UNION ALL SELECT * FROM (SELECT p.%4, %6, NULL::bigint, NULL::bigint, NULL::bigint "
                          "FROM %1 AS p WHERE p.%4 < (SELECT %4 FROM written) ORDER BY p.%4 DESC "
                          "LIMIT CAST(? AS bigint)) AS before")
        .arg(m_table, columns.join(u','), source, m_key, counts.arg(m_table, m_key, QStringLiteral("written")),
             prefixed.join(u','));
}

StoredTable::Inserted StoredTable::insert(const QList<QVariant> &values, ChangeKind kind,
                                          std::optional<qint64> maxKeyInView, qint64 neighbours)
{
    const QString what = QCoreApplication::translate("StoredTable", "Cannot write the new row");
    const QString action = changeKindText(kind);
    // Opened ahead of the statement and committed only after it has run to its end.
    HistoryRecorder::Write recorded(*m_history, action);
    auto &query = prepared(m_insert, insertSql(), what);
    const bool withRows = m_connection.engine().writesInWith();
    int at = 0;
    for (const QVariant &value : values)
        query.bindValue(at++, value);
    if (!m_connection.engine().deskSource().isEmpty())
        query.bindValue(at++, HistoryRecorder::deskText(action));
    // With no key in view the smallest number stands in, so that rows already in the table count
    // as added by others.
    query.bindValue(at++, maxKeyInView.value_or(std::numeric_limits<qint64>::min()));
    if (withRows)
        query.bindValue(at++, neighbours);

    if (!write(query) || !query.next())
        failWrite(what, query);
    Inserted inserted;
    // First column of the three numbers. With three table columns the WITH form has the key at 0,
    // values at 1 to 3 and the numbers from 4; the plain form has them from 1.
    const int counts = withRows ? int(m_columns.size()) + 1 : 1;
    inserted.key = query.value(0).toLongLong();
    inserted.othersBefore = query.value(counts).toLongLong();
    inserted.othersAfter = query.value(counts + 1).toLongLong();
    // In the WITH form the statement's view of the table lacks the new row, so its maximum may be
    // 102 when the new key is 103.
    inserted.maxKey = std::max(inserted.key, query.value(counts + 2).toLongLong());
    // To its end: only there does SQLite commit, and a failed commit means no row.
    while (query.next()) {
        if (withRows)
            inserted.before.append(rowOf(query));
    }
    if (query.lastError().isValid())
        failWrite(what, query);
    // Releases the result but keeps the statement prepared for the next insert.
    query.finish();
    recorded.commit(what);
    // The outer UNION ALL has no ordering of its own, so the order of the neighbours is not
    // guaranteed.
    std::sort(inserted.before.begin(), inserted.before.end(),
              [](const StoredRow &a, const StoredRow &b) { return a.key < b.key; });
    // In-process, a read of its own costs nothing; once written, the row stays even
    // when that read fails.
    if (!withRows && neighbours > 0) {
        // The list then stays empty, and the new row is still reported as written.
        try {
            inserted.before = rowsBefore(inserted.key, neighbours);
        } catch (const DatabaseError &) {
        }
    }
    return inserted;
}

// The original values are part of the WHERE clause, so comparing and writing are one step and no
// other write can slip in between. Original values must come in the order of the columns, like the
// new ones.
bool StoredTable::update(qint64 key, const QList<QVariant> &values, const QList<QVariant> &original,
                         ChangeKind kind)
{
    QStringList assignments;
    QStringList checks;
    for (const QString &column : std::as_const(m_columns)) {
        const QString quoted = Engine::quoteIdentifier(column);
        assignments << quoted + QStringLiteral(" = ?");
        // Unlike =, this comparison holds for two NULLs; otherwise a row with an empty column
        // would never match.
        checks << quoted + QStringLiteral(" IS NOT DISTINCT FROM ?");
    }
    const QString desk = m_connection.engine().deskSource();
    const QString action = changeKindText(kind);
    HistoryRecorder::Write recorded(*m_history, action);
    auto &query = prepared(m_update, QStringLiteral("UPDATE %1 SET %2 %3 WHERE %4 = ? AND %5")
                                         .arg(m_table, assignments.join(QStringLiteral(", ")),
                                              desk.isEmpty() ? QString() : QStringLiteral("FROM ") + desk, m_key,
                                              checks.join(QStringLiteral(" AND "))),
                          QCoreApplication::translate("StoredTable", "Cannot write the row"));
    // Marks in the order of the statement: new values, desk text in the FROM part, key, original
    // values.
    int at = 0;
    for (const QVariant &value : values)
        query.bindValue(at++, value);
    if (!desk.isEmpty())
        query.bindValue(at++, HistoryRecorder::deskText(action));
    query.bindValue(at++, key);
    for (const QVariant &value : original)
        query.bindValue(at++, value);
    if (!write(query))
        failWrite(QCoreApplication::translate("StoredTable", "Cannot write the row"), query);
    // False when the key is gone or a column differs from original. Read before finish() ends the
    // statement.
    const bool matched = query.numRowsAffected() == 1;
    query.finish();
    recorded.commit(QCoreApplication::translate("StoredTable", "Cannot write the row"));
    return matched;
}

// Matches by key alone: a row whose values others have changed since it was read is deleted all
// the same.
bool StoredTable::remove(qint64 key, ChangeKind kind)
{
    const QString desk = m_connection.engine().deskSource();
    const QString action = changeKindText(kind);
    HistoryRecorder::Write recorded(*m_history, action);
    auto &query = prepared(m_remove, QStringLiteral("DELETE FROM %1 %2 WHERE %3 = ?")
                                         .arg(m_table, desk.isEmpty() ? QString() : QStringLiteral("USING ") + desk, m_key),
                           QCoreApplication::translate("StoredTable", "Cannot delete the row"));
    // The desk text comes first because USING stands before WHERE.
    int at = 0;
    if (!desk.isEmpty())
        query.bindValue(at++, HistoryRecorder::deskText(action));
    query.bindValue(at, key);
    if (!write(query))
        failWrite(QCoreApplication::translate("StoredTable", "Cannot delete the row"), query);
    const bool removed = query.numRowsAffected() == 1;
    query.finish();
    recorded.commit(QCoreApplication::translate("StoredTable", "Cannot delete the row"));
    return removed;
}
