/*
 * Checks that a target can take a backup and hands the work to the restore for its kind of
 * database. from() first makes sure that the history is there and has room for reverts, and only
 * then starts PostgresRestore or SqliteRestore, which do the writing. contents() is independent of
 * it and just counts.
 */
#include "Restore.h"

#include "Connection.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "KeepLog.h"
#include "PostgresRestore.h"
#include "Engine.h"
#include "SqliteRestore.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

Restore::Restore(Connection &target, QString table, FieldDefs fields)
    : m_target(target)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}

Restore::Contents Restore::contents() const
{
    QSqlQuery query(m_target.database());
    query.setForwardOnly(true);
    // Both counts come from one statement, so they describe the same moment even while others
    // write.
    const QString sql = QStringLiteral("SELECT (SELECT count(*) FROM %1), (SELECT count(*) FROM %2)")
                            .arg(Engine::quoteIdentifier(m_table),
                                 Engine::quoteIdentifier(HistorySchema::historyTable(m_table)));
    if (!m_target.execute(query, sql) || !query.next())
        throw DatabaseError(m_target.failure(tr("Cannot read %1").arg(m_table), query.lastError()));
    return {query.value(0).toLongLong(), query.value(1).toLongLong()};
}

void Restore::from(const BackupSummary &backup)
{
    // Both checks come before any write, so a refusal leaves the target untouched.
    if (!HistorySchema::isInstalled(m_target, m_table))
        throw DatabaseError(tr("%1 has no history of %2 yet: kaoqin-admin upgrade adds it before a restore")
                                .arg(m_target.description(), m_table));
    if (!HistorySchema::keepsReverts(m_target, m_table))
        throw DatabaseError(tr("The history of %2 in %1 does not keep yet which entry a revert undid: kaoqin-admin "
                               "upgrade adds that before a restore")
                                .arg(m_target.description(), m_table));
    QElapsedTimer timer;
    timer.start();
    // An engine without a database file is taken to be the PostgreSQL one.
    if (m_target.engine().databaseFile().isEmpty())
        PostgresRestore(m_target, m_table, m_fields).from(backup);
    else
        SqliteRestore(m_target, m_table, m_fields).from(backup);
    qCInfo(lcKeep) << "restored" << backup.path << "into" << m_target.description() << "in" << timer.elapsed() << "ms";
}
