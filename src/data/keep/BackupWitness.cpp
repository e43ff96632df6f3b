/*
 * Tells whether a table's history goes on from a given backup. compare() first follows the chain
 * up to the backup's last entry and compares the hash there. If that fails it looks for a restore
 * entry that names the backup's head, since a restored history is chained again and has other
 * hashes. Only when both fail does it report a break, and whether the entry was still there picks
 * the wording.
 */
#include "BackupWitness.h"

#include "Connection.h"
#include "HistoryChain.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

BackupWitness::Finding BackupWitness::compare(Connection &connection, const QString &table, const BackupSummary &backup)
{
    const QString history = Engine::quoteIdentifier(HistorySchema::historyTable(table));
    const QString what = tr("Cannot read the history of %1").arg(table);
    if (backup.headEntry == 0)
        return {true, tr("The backup %1 holds no history entry: any history continues it.").arg(backup.path)};

    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    // The chain up to the backup's head, with entries another program wrote since kaoqin's
    // last write hashed as their seal will hash them (as the backup's copy sealed them).
    if (!connection.prepare(query, QStringLiteral("SELECT %1 FROM %2 WHERE id <= ? ORDER BY id")
                                       .arg(HistoryChain(connection, table).selectList(), history)))
        throw DatabaseError(connection.failure(what, query.lastError()));
    query.bindValue(0, backup.headEntry);
    if (!connection.execute(query))
        throw DatabaseError(connection.failure(what, query.lastError()));
    QString head;
    bool found = false;
    while (query.next()) {
        const HistoryEntry entry = HistoryChain::entryOf(query);
        // A sealed entry's stored hash is taken as it is, not computed again; only an unsealed one
        // is hashed, from the head before it. The rows must therefore come in the order of their
        // ids.
        head = entry.hash.isEmpty() ? HistoryChain::digest(head, entry) : entry.hash;
        // Overwritten by each row, so the last one decides. For a head of 50 and a history that
        // ends at 48, the last row read is 48 and found stays false.
        found = entry.id == backup.headEntry;
    }
    // next() returns false on an error as well as at the end; without this a broken read would
    // pass for removed entries.
    if (query.lastError().isValid())
        throw DatabaseError(connection.failure(what, query.lastError()));
    if (found && head == backup.headHash)
        return {true, tr("The history of %1 continues the backup %2: its entry #%3 is the backup's last, unchanged.")
                          .arg(table, backup.path)
                          .arg(backup.headEntry)};
    // Ends the first result before the query is used again.
    query.finish();

    // A history restored from the backup (on another store, chained again) names its head.
    if (!connection.execute(query, QStringLiteral("SELECT %1 FROM %2 WHERE action = 'restore' ORDER BY id")
                                       .arg(HistoryChain(connection, table).selectList(), history)))
        throw DatabaseError(connection.failure(what, query.lastError()));
    while (query.next()) {
        const HistoryEntry entry = HistoryChain::entryOf(query);
        // An after that is not a JSON object gives an empty one, whose entry reads as 0. That
        // matches no backup, as a headEntry of 0 has returned above.
        const QJsonObject note = QJsonDocument::fromJson(entry.after.toUtf8()).object();
        if (note.value(QStringLiteral("hash")).toString() == backup.headHash
            && note.value(QStringLiteral("entry")).toInteger() == backup.headEntry)
            return {true, tr("The history of %1 continues the backup %2: it was restored from it (entry #%3).")
                              .arg(table, backup.path)
                              .arg(entry.id)};
    }
    if (!found)
        return {false, tr("The history of %1 does not continue the backup %2: the backup's last entry #%3 is gone, so "
                          "entries were removed from the end of the history since.")
                           .arg(table, backup.path)
                           .arg(backup.headEntry)};
    // The entry's number is there, but the chain has another hash at it.
    return {false, tr("The history of %1 does not continue the backup %2: its entry #%3 is not the backup's, so the "
                      "history was rebuilt since.")
                       .arg(table, backup.path)
                       .arg(backup.headEntry)};
}
