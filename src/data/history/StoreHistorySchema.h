#pragma once

#include "FieldDef.h"
#include "HistoryTables.h"

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// What one kind of store keeps of a table's history and how it checks it: the part of
// HistorySchema that differs between SQLite and PostgreSQL.
class StoreHistorySchema : public HistoryTables
{
public:
    StoreHistorySchema(Connection &connection, QString table, FieldDefs fields);
    virtual ~StoreHistorySchema() = default;
    StoreHistorySchema(const StoreHistorySchema &) = delete;
    StoreHistorySchema &operator=(const StoreHistorySchema &) = delete;

    // What is missing or not as kaoqin made it, one line each. Throws DatabaseError.
    virtual QStringList missing() const = 0;
    // The statements that create what is missing and replace what differs.
    virtual QStringList installStatements() const = 0;
    // Whether this store keeps a desk row that the history's triggers read, and it is there.
    virtual bool hasDeskTable() const { return false; }
    // Whether the history was ever set up here, so that one that is gone counts as removed.
    virtual bool wasInstalled() const { return false; }
    // Desk rows that were committed, "host/user (kind)" each.
    virtual QStringList leftoverDesks() const { return {}; }

protected:
    struct Object
    {
        QString type; // "table", "trigger", "function"
        QString name;
        QString sql;
    };

    using HistoryTables::historyTable;
    QString historyTable() const { return historyTable(m_table); }

    Connection &m_connection;
    QString m_table;
    FieldDefs m_fields;
};
