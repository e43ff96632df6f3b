/*
 * Copies a table and its history from a PostgreSQL server into a SQLite file, paging through each
 * in key order. copyTo() prepares the file, opens one read-only transaction on the server and
 * calls copyRows() and then copyEntries(), which both rely on that transaction to see the same
 * state. Each prepares a read with a single placeholder and hands it to inBatches() with a
 * callback that inserts the current row. Field values are converted from one engine's form to the
 * other's, while entries keep the hashes they have.
 */
#include "PostgresSnapshot.h"

#include "BackupSummary.h"
#include "Connection.h"
#include "HistoryChain.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "Engine.h"
#include "SqliteEngine.h"
#include "SqliteFile.h"
#include "SqliteRows.h"

#include <QSqlError>
#include <QSqlQuery>

PostgresSnapshot::PostgresSnapshot(Connection &source, QString table, FieldDefs fields)
    : m_source(source)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}

void PostgresSnapshot::copyTo(const QString &target)
{
    const auto copy = SqliteFile::open(target, SqliteFile::Mode::ReadWrite);
    const QString what = tr("Cannot write the backup %1").arg(target);
    // Without a rollback journal or syncing the bulk insert costs less, but a failure midway
    // cannot be undone within the file: a copy that threw has to be discarded.
    SqliteFile::run(*copy, QStringLiteral("PRAGMA journal_mode=OFF"), what);
    SqliteFile::run(*copy, QStringLiteral("PRAGMA synchronous=OFF"), what);
    SqliteFile::run(*copy, copy->engine().createTableSql(m_table, m_fields), what);

    QSqlQuery query(m_source.database());
    // At this level all SELECTs of the transaction see one state, so changes made by others
    // between two batches, or between the rows and the entries, do not show up in the copy.
    if (!m_source.execute(query, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        throw DatabaseError(m_source.failure(tr("Cannot read %1").arg(m_table), query.lastError()));
    try {
        copyRows(*copy);
        // The history's triggers come after the rows, so that copying them records nothing.
        HistorySchema(*copy, m_table, m_fields).install();
        copyEntries(*copy);
    } catch (const KaoqinError &) {
        // Ends the transaction so that the source connection can be used again. Its result is
        // ignored, since the first error is the one to report.
        m_source.execute(query, QStringLiteral("ROLLBACK"));
        throw;
    }
    m_source.execute(query, QStringLiteral("COMMIT"));
    SqliteFile::run(*copy, QStringLiteral("PRAGMA journal_mode=DELETE"), what);
}

void PostgresSnapshot::copyRows(Connection &target)
{
    const QString key = Engine::quoteIdentifier(m_source.engine().keyColumn());
    QStringList columns;
    for (const FieldDef &field : m_fields)
        columns << Engine::quoteIdentifier(field.name);
    const QString list = columns.join(QStringLiteral(", "));
    QSqlQuery read(m_source.database());
    read.setForwardOnly(true);
    const QString readWhat = tr("Cannot read %1").arg(m_table);
    if (!m_source.prepare(read, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 > ? ORDER BY %1 LIMIT %4")
                                    .arg(key, list, Engine::quoteIdentifier(m_table))
                                    .arg(batch)))
        throw DatabaseError(m_source.failure(readWhat, read.lastError()));
    sqlite3 *db = SqliteEngine::handleOf(target.database());
    const QString writeWhat = tr("Cannot write the backup %1").arg(target.description());
    SqliteRows::run(db, "BEGIN", writeWhat);
    // The key goes in as the rowid. With two fields the placeholders come out as (?, ?, ?).
    SqliteRows insert(db,
                      QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (?%3)")
                          .arg(Engine::quoteIdentifier(m_table), list, QStringLiteral(", ?").repeated(m_fields.size())),
                      writeWhat);
    // One list serves for all rows: slot 0 holds the key and field i sits at i + 1, the same
    // positions as in the SELECT.
    QVariantList values(m_fields.size() + 1);
    inBatches(read, readWhat, [&] {
        const qint64 key = read.value(0).toLongLong();
        values[0] = key;
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            // A stored value that does not convert stops the whole backup, so no altered or
            // missing value slips into the copy unnoticed.
            const auto value = m_source.engine().fromStorage(m_fields.at(i).kind, read.value(int(i) + 1));
            if (!value)
                throw BackupError(tr("Cannot back up record %1: its field '%2' holds '%3', which is not a valid value")
                                      .arg(key)
                                      .arg(m_fields.at(i).name, read.value(int(i) + 1).toString()));
            values[i + 1] = target.engine().toStorage(m_fields.at(i).kind, *value);
        }
        insert.add(values);
        return key;
    });
    SqliteRows::run(db, "COMMIT", writeWhat);
}

void PostgresSnapshot::copyEntries(Connection &target)
{
    const HistoryChain chain(m_source, m_table);
    const QString history = Engine::quoteIdentifier(HistorySchema::historyTable(m_table));
    QSqlQuery read(m_source.database());
    read.setForwardOnly(true);
    const QString readWhat = tr("Cannot read the history of %1").arg(m_table);
    if (!m_source.prepare(read, QStringLiteral("SELECT %1 FROM %2 WHERE id > ? ORDER BY id LIMIT %3")
                                    .arg(chain.selectList(), history)
                                    .arg(batch)))
        throw DatabaseError(m_source.failure(readWhat, read.lastError()));
    sqlite3 *db = SqliteEngine::handleOf(target.database());
    const QString writeWhat = tr("Cannot write the backup %1").arg(target.description());
    SqliteRows::run(db, "BEGIN", writeWhat);
    // These columns must stay in the order in which SqliteRows::ofEntry() lists its values, as
    // they are bound by position.
    SqliteRows insert(db,
                      QStringLiteral("INSERT INTO %1 (id, at, host, os_user, db_role, action, row_key, before, after, hash, "
                                     "reverts) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(history),
                      writeWhat);
    inBatches(read, readWhat, [&] {
        const HistoryEntry entry = HistoryChain::entryOf(read);
        insert.add(SqliteRows::ofEntry(entry));
        return entry.id;
    });
    SqliteRows::run(db, "COMMIT", writeWhat);
}

// Needs a read ordered by ascending key, as the last key of one batch is where the next starts.
// With 25,000 rows the batches hold 10,000, 10,000 and 5,000, and the short one ends the loop;
// with exactly 20,000 a third, empty batch does.
void PostgresSnapshot::inBatches(QSqlQuery &read, const QString &what, const std::function<qint64()> &each)
{
    qint64 last = 0;
    for (bool more = true; more;) {
        read.bindValue(0, last);
        if (!m_source.execute(read))
            throw DatabaseError(m_source.failure(what, read.lastError()));
        int count = 0;
        while (read.next()) {
            ++count;
            last = each();
        }
        // next() also returns false on an error, which would otherwise pass for a short last batch
        // and cut the copy off silently.
        if (read.lastError().isValid())
            throw DatabaseError(m_source.failure(what, read.lastError()));
        more = count == batch;
    }
}
