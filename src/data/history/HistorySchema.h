#pragma once

#include "FieldDef.h"

#include <QString>
#include <QStringList>

class Connection;

// The history of a stored table beside it: the table <table>_history and what writes it.
// SQLite: triggers on the table that copy kaoqin's desk row (<table>_history_desk, written
// in the same transaction as its change, the newest row there) into each entry, or
// record "unknown desk" without it, so that the sqlite3 shell's writes are recorded too;
// two more triggers refuse to change a sealed entry or remove any; a mark in the file's
// header says that the history was set up. PostgreSQL: statement triggers whose function
// runs with the rights of its owner (the administrator), takes only kaoqin's kinds of
// change, and chains a statement's entries in one go behind a one-row head that writers
// queue on; desks may only read the history.
class HistorySchema
{
public:
    HistorySchema(Connection &connection, QString table, FieldDefs fields);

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
    // PostgreSQL: the statement that sets the head to the newest entry, for a caller that
    // wrote the entries itself with the triggers put aside (a restore).
    static QString headFromNewestSql(const QString &table);

    // SQLite's trigger that records each new row, as kaoqin makes it; and the query of the
    // entries (entryColumns) that trigger would have written for the rows with keys above
    // afterKey, in their order (an import, with the trigger put aside).
    QString insertTrigger() const;
    QString insertTriggerSql() const;
    QString insertedEntries(qint64 afterKey) const;
    static constexpr char entryColumns[] = "host, os_user, action, row_key, before, after";

    // The desk's row on SQLite, read by the triggers.
    static QString deskTable(const QString &table);
    static QString historyTable(const QString &table);
    // The newest entry's number and hash on PostgreSQL, where writers queue.
    static QString headTable(const QString &table);

    // Whether the history table is there. Throws DatabaseError.
    static bool isInstalled(Connection &connection, const QString &table);
    // Whether the history of table can be written on this connection: false on a SQLite
    // database that has no desk table (it was made before the history existed).
    static bool hasDeskTable(Connection &connection, const QString &table);
    // Whether the history was ever set up here (SQLite: the mark in the header), so that
    // a history that is gone counts as removed, not as not set up yet.
    static bool wasInstalled(Connection &connection);
    // SQLite's header mark ("KQH1" as application_id).
    static constexpr int sqliteMark = 0x4B514831;

    // Desk rows that were committed (SQLite): no write of kaoqin's leaves one, and other
    // programs' changes are recorded under it. "host/user (kind)" each.
    static QStringList leftoverDesks(Connection &connection, const QString &table);

private:
    struct Object
    {
        QString type; // "table", "trigger", "function"
        QString name;
        QString sql;
    };
    QList<Object> sqliteObjects() const;
    QList<Object> postgresObjects() const;
    QString postgresFunctionBody() const;
    bool isPostgres() const;
    QString currentSchema() const;
    QStringList missingSqlite(const QList<Object> &objects) const;
    QStringList missingPostgres() const;
    QStringList missingPostgresTriggers() const;
    QString fieldObject(const QString &row) const;
    QString sqliteEntries(const QString &kind, const QString &row, const QString &before, const QString &after,
                          const QString &from) const;
    QString sqliteEntrySelect(const QString &kind, const QString &row, const QString &before, const QString &after,
                              const QString &from) const;
    QString sqliteRecorder(const QString &event, const QString &kind, const QString &row, const QString &before,
                           const QString &after) const;
    QString changedObject(const QString &side) const;

    Connection &m_connection;
    QString m_table;
    FieldDefs m_fields;
};
