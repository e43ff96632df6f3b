/*
 * Replaces a SQLite table and its history with those of a backup file, using SQL that reads from
 * one attached database and writes to the other. from() wraps the work: attach, begin, copy(),
 * commit, detach. copy() drops the triggers, swaps the contents, adds the restore entry, makes the
 * triggers again and seals the chain. Names are qualified with main or the attached name, because
 * both databases hold tables of the same names.
 */
#include "SqliteRestore.h"

#include "Connection.h"
#include "DeskIdentity.h"
#include "HistoryChain.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "RestoreNote.h"
#include "Engine.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

const QString attached = QStringLiteral("kaoqin_backup");

QString quoted(const QString &name)
{
    return Engine::quoteIdentifier(name);
}

} // namespace

SqliteRestore::SqliteRestore(Connection &target, QString table, FieldDefs fields)
    : m_target(target)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}

// Values in bound go to the placeholders by position. A failure throws, and from() relies on that
// to roll back.
void SqliteRestore::run(const QString &sql, const QVariantList &bound)
{
    QSqlQuery query(m_target.database());
    if (!m_target.prepare(query, sql))
        throw DatabaseError(m_target.failure(tr("Cannot restore %1").arg(m_table), query.lastError(),
                                             Connection::Statement::Write));
    for (int i = 0; i < bound.size(); ++i)
        query.bindValue(i, bound.at(i));
    if (!m_target.execute(query))
        throw DatabaseError(m_target.failure(tr("Cannot restore %1").arg(m_table), query.lastError(),
                                             Connection::Statement::Write));
}

void SqliteRestore::from(const BackupSummary &backup)
{
    // Attaching is not possible within a transaction.
    run(QStringLiteral("ATTACH DATABASE ? AS %1").arg(attached),
        {QUrl::fromLocalFile(backup.path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro")});
    try {
        // Takes the write lock at once, so a competing writer makes the restore fail here, before
        // any work is done. It stands outside the inner try because there is nothing to roll back
        // if it fails.
        run(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            copy(backup);
            run(QStringLiteral("COMMIT"));
        } catch (const KaoqinError &) {
            // The rollback has to come before the outer handler's DETACH, which SQLite refuses
            // within a transaction.
            QSqlQuery rollback(m_target.database());
            m_target.execute(rollback, QStringLiteral("ROLLBACK"));
            throw;
        }
    } catch (const KaoqinError &) {
        QSqlQuery detach(m_target.database());
        m_target.execute(detach, QStringLiteral("DETACH DATABASE ") + attached);
        throw;
    }
    run(QStringLiteral("DETACH DATABASE ") + attached);
}

void SqliteRestore::copy(const BackupSummary &backup)
{
    const QString table = quoted(m_table);
    const QString historyName = HistorySchema::historyTable(m_table);
    const QString history = quoted(historyName);
    // The history's triggers are put aside while rows and entries go in as they were, and
    // made again afterwards as this version makes them.
    QSqlQuery triggers(m_target.database());
    triggers.setForwardOnly(true);
    // Triggers are found by the table they belong to, not by expected names, so ones made under
    // other names go as well.
    if (!m_target.execute(triggers, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name IN "
                                                   "(%1, %2)")
                                         .arg(Engine::quoteName(m_table), Engine::quoteName(historyName))))
        throw DatabaseError(m_target.failure(tr("Cannot restore %1").arg(m_table), triggers.lastError()));
    QStringList names;
    while (triggers.next())
        names << triggers.value(0).toString();
    // The names are collected and the query closed first, so that no read of the schema is still
    // open while the DROPs change it.
    triggers.finish();
    for (const QString &name : std::as_const(names))
        run(QStringLiteral("DROP TRIGGER main.%1").arg(quoted(name)));

    QStringList columns;
    for (const FieldDef &field : m_fields)
        columns << quoted(field.name);
    const QString list = columns.join(QStringLiteral(", "));
    const QString entryColumns = QStringLiteral("id, at, host, os_user, db_role, action, row_key, before, after, hash, reverts");
    // A backup made before the history kept the reverted entry's number has none.
    QSqlQuery reverts(m_target.database());
    reverts.setForwardOnly(true);
    if (!m_target.execute(reverts, QStringLiteral("SELECT count(*) FROM pragma_table_info(%1, %2) WHERE name = 'reverts'")
                                       .arg(Engine::quoteName(historyName), Engine::quoteName(attached)))
        || !reverts.next())
        throw DatabaseError(m_target.failure(tr("Cannot restore %1").arg(m_table), reverts.lastError()));
    // For an older backup the SELECT list ends in "hash, NULL" while the INSERT list still ends in
    // "hash, reverts", so both keep eleven columns and the number is left empty.
    const QString backupEntries = reverts.value(0).toLongLong() > 0 ? entryColumns : QString(entryColumns).replace(QStringLiteral("reverts"), QStringLiteral("NULL"));
    reverts.finish();
    run(QStringLiteral("DELETE FROM main.%1").arg(table));
    run(QStringLiteral("DELETE FROM main.%1").arg(history));
    // Copying the rowid explicitly keeps each row's key; without it SQLite would number the rows
    // anew and close any gaps.
    run(QStringLiteral("INSERT INTO main.%1 (rowid, %2) SELECT rowid, %2 FROM %3.%1 ORDER BY rowid").arg(table, list, attached));
    run(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4.%1 ORDER BY id").arg(history, entryColumns, backupEntries, attached));
    // AUTOINCREMENT's memory of the largest number follows the entries as they now are.
    run(QStringLiteral("UPDATE main.sqlite_sequence SET seq = coalesce((SELECT max(id) FROM main.%1), 0) WHERE name = ?")
            .arg(history),
        {historyName});
    const DeskIdentity &desk = DeskIdentity::ofThisProcess();
    // Key 0 stands in for a row, as the entry concerns the whole table. It goes in after the
    // sequence is set, so its number directly follows the backup's last.
    run(QStringLiteral("INSERT INTO main.%1 (host, os_user, action, row_key, after) VALUES (?, ?, 'restore', 0, ?)").arg(history),
        {desk.host, desk.osUser, RestoreNote::of(backup)});
    HistorySchema schema(m_target, m_table, m_fields);
    for (const QString &statement : schema.installStatements()) {
        // The triggers are gone already; an unqualified DROP would look for them in the backup too.
        if (!statement.startsWith(u"DROP TRIGGER"))
            run(statement);
    }
    // Comes last, once the copied entries and the restore entry are all in place, and still within
    // from()'s transaction, so a failure here undoes the whole restore.
    HistoryChain(m_target, m_table).seal();
}
