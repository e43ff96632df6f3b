#pragma once

#include "FieldDef.h"

#include <QString>
#include <QStringList>

class Connection;

// The history of a stored table beside it: the table <table>_history and what writes it.
// SQLite: triggers on the table that copy the desk row (<table>_history_desk, written by
// kaoqin in the same transaction as its change) into each entry, or record "unknown desk"
// without it, so that the sqlite3 shell's writes are recorded too; two more triggers
// refuse to change a sealed entry or remove any. PostgreSQL: a trigger whose function runs
// with the rights of its owner (the administrator) and chains the entries itself; desks
// may only read the history.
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

    // The desk's row on SQLite, read by the triggers.
    static QString deskTable(const QString &table);
    static QString historyTable(const QString &table);

    // Whether the history of table can be written on this connection: false on a SQLite
    // database that has no desk table yet (it was made before the history existed).
    static bool isInstalled(Connection &connection, const QString &table);

private:
    struct Object
    {
        QString type; // "table", "trigger", "function"
        QString name;
        QString sql;
    };
    QList<Object> sqliteObjects() const;
    QList<Object> postgresObjects() const;
    bool isPostgres() const;
    QString currentSchema() const;
    QStringList missingSqlite(const QList<Object> &objects) const;
    QStringList missingPostgres(const QList<Object> &objects) const;
    QString fieldObject(const QString &row) const;
    QString changedObject(const QString &side) const;

    Connection &m_connection;
    QString m_table;
    FieldDefs m_fields;
};
