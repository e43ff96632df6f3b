#pragma once

#include "BackupSummary.h"
#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

class BackupFolder;
class Connection;

// A backup of a table and its history into a folder, as one SQLite file: written under a
// hidden name, checked (SQLite's integrity check, the history's triggers and chain), synced
// and only then given its name. A failure at any point leaves no file of that name, and
// the older backups as they were.
class Backup
{
    Q_DECLARE_TR_FUNCTIONS(Backup)

public:
    Backup(Connection &source, QString table, FieldDefs fields);

    // Throws BackupError (or DatabaseError for the source); nothing is left then.
    BackupSummary writeTo(const BackupFolder &folder);

private:
    void copyTo(const QString &part);

    Connection &m_source;
    QString m_table;
    FieldDefs m_fields;
};
