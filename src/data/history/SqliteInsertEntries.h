#pragma once

#include "FieldDef.h"
#include "SqliteSealedEntries.h"

#include <QByteArray>
#include <QList>
#include <QString>

class Connection;
struct sqlite3;

// The history entries of rows written in bulk into SQLite (an import), each written and
// sealed right after its row, as kaoqin's insert trigger would record it: the desk's host,
// user and kind of change, the row's key and its fields as json_object() writes them.
// Nothing is read back, and the chain goes on from the newest entry, which must be sealed.
class SqliteInsertEntries
{
public:
    // Reads the newest entry's hash and the time the entries take. Throws DatabaseError.
    SqliteInsertEntries(Connection &connection, sqlite3 *db, const QString &historyTable, const FieldDefs &fields,
                        const QStringList &desk);

    // values: the row's stored values in the fields' order, UTF-8, a null QByteArray for
    // NULL. Throws DatabaseError.
    void add(qint64 rowKey, const QList<QByteArray> &values);

private:
    SqliteSealedEntries m_entries;
    QList<QByteArray> m_keys; // each field's name as a JSON string and a colon
    QByteArray m_host;
    QByteArray m_user;
    QByteArray m_action;
    QByteArray m_after;
    HistoryEntryBytes m_entry;
};
