#pragma once

#include "StoreHistorySchema.h"

// SQLite's history: triggers on the table that copy kaoqin's desk row
// (<table>_history_desk, written in the same transaction as its change, the newest row
// there) into each entry, or record "unknown desk" without it, so that the sqlite3
// shell's writes are recorded too; two more triggers refuse to change a sealed entry or
// remove any; a mark in the file's header says that the history was set up.
class SqliteHistorySchema final : public StoreHistorySchema
{
public:
    using StoreHistorySchema::StoreHistorySchema;

    QStringList missing() const override;
    QStringList installStatements() const override;
    bool hasDeskTable() const override;
    bool wasInstalled() const override;
    QStringList leftoverDesks() const override;

    // The trigger that records each new row, as kaoqin makes it; and the query of the
    // entries (entryColumns) that trigger would have written for the rows with keys above
    // afterKey, in their order (an import, with the trigger put aside).
    QString insertTrigger() const;
    QString insertTriggerSql() const;
    QString insertedEntries(qint64 afterKey) const;

    // The header's mark ("KQH1" as application_id).
    static constexpr int mark = 0x4B514831;

private:
    QList<Object> objects() const;
    QString fieldObject(const QString &row) const;
    QString sqliteEntries(const QString &kind, const QString &row, const QString &before, const QString &after,
                          const QString &from) const;
    // withReverts: with the number of a reverted entry from the desk row, as its last column.
    QString sqliteEntrySelect(const QString &kind, const QString &row, const QString &before, const QString &after,
                              const QString &from, bool withReverts) const;
    QString sqliteRecorder(const QString &event, const QString &kind, const QString &row, const QString &before,
                           const QString &after) const;
    QString changedObject(const QString &side) const;
};
