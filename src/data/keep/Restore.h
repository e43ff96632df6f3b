#pragma once

#include "BackupSummary.h"
#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

class Connection;

// Puts a backup in place of what a table and its history hold, SQLite or PostgreSQL, in
// one transaction: the rows with their keys, the entries with their times, desks and kinds,
// chained again where the store chains them otherwise, and one entry of kind "restore"
// that names the file and its head. Desks follow it as they follow any other change.
class Restore
{
    Q_DECLARE_TR_FUNCTIONS(Restore)

public:
    Restore(Connection &target, QString table, FieldDefs fields);

    struct Contents
    {
        qint64 rows = 0;
        qint64 entries = 0;
    };
    // What the table and its history hold now. Throws DatabaseError.
    Contents contents() const;

    // backup: a file that BackupFile::inspect() passed. Throws KaoqinError; nothing was
    // changed then.
    void from(const BackupSummary &backup);

private:
    Connection &m_target;
    QString m_table;
    FieldDefs m_fields;
};
