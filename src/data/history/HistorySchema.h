#pragma once

#include "FieldDef.h"
#include "HistoryTables.h"

#include <QString>
#include <QStringList>

#include <memory>

class Connection;
class StoreHistorySchema;

// The history of a stored table beside it: the table <table>_history and what writes it,
// as the connection's store keeps it (SqliteHistorySchema, PostgresHistorySchema; the
// engine's HistoryDialect says which). What is common to both is here: setting it up in
// one transaction, and whether it is there.
class HistorySchema : public HistoryTables
{
public:
    HistorySchema(Connection &connection, QString table, FieldDefs fields);
    ~HistorySchema();
    HistorySchema(const HistorySchema &) = delete;
    HistorySchema &operator=(const HistorySchema &) = delete;

    using HistoryTables::historyTable;
    QString historyTable() const;
    // What is missing or not as kaoqin made it, one line each; empty when complete.
    // Throws DatabaseError when the catalogue cannot be read.
    QStringList missing() const;
    // Creates what is missing and replaces what differs, in one transaction; the entries
    // already there are kept. Throws DatabaseError.
    void install() const;
    // The statements of install(), for a caller that runs them within a transaction of
    // its own (a restore that put the triggers aside while it wrote entries as they were).
    QStringList installStatements() const;
    // The triggers on the table that write its entries (they fire on its changes).
    QStringList recordingTriggers() const;

    // SQLite's trigger that records each new row, as kaoqin makes it; and the query of the
    // entries (entryColumns) that trigger would have written for the rows with keys above
    // afterKey, in their order (an import, with the trigger put aside).
    QString insertTrigger() const;
    QString insertTriggerSql() const;
    QString insertedEntries(qint64 afterKey) const;

    // Whether the history table is there. Throws DatabaseError.
    static bool isInstalled(Connection &connection, const QString &table);
    // Whether the history of table can be written on this connection: false on a SQLite
    // database that has no desk table (it was made before the history existed).
    static bool hasDeskTable(Connection &connection, const QString &table);
    // Whether the history was ever set up here (SQLite: the mark in the header), so that
    // a history that is gone counts as removed, not as not set up yet.
    static bool wasInstalled(Connection &connection);

    // Desk rows that were committed (SQLite): no write of kaoqin's leaves one, and other
    // programs' changes are recorded under it. "host/user (kind)" each.
    static QStringList leftoverDesks(Connection &connection, const QString &table);

private:
    // The part of the connection's store.
    static std::unique_ptr<StoreHistorySchema> ofStore(Connection &connection, const QString &table, const FieldDefs &fields);

    Connection &m_connection;
    QString m_table;
    FieldDefs m_fields;
    std::unique_ptr<StoreHistorySchema> m_store;
};
