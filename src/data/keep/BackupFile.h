#pragma once

#include "BackupSummary.h"
#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

class Connection;
class SqliteIntegrity;

// A backup file as restore and check --against take it: a SQLite database, whole (its
// header's size against the file's, SQLite's integrity check), with the table and its nine
// fields and a history whose chain holds. Anything else is refused with the reason.
class BackupFile
{
    Q_DECLARE_TR_FUNCTIONS(BackupFile)

public:
    BackupFile(QString path, QString table, FieldDefs fields);

    enum class Checks {
        Restorable, // what restore needs: the rows and the entries
        Complete,   // a backup just written: also the history's triggers as kaoqin makes them
    };
    // Throws BackupError naming the file and what is wrong with it.
    BackupSummary inspect(Checks checks = Checks::Restorable) const;

private:
    void checkHeader() const;
    BackupSummary inspectContents(Connection &connection, Checks checks) const;
    void refuseIfDamaged(SqliteIntegrity &integrity) const;
    [[noreturn]] void refuse(const QString &reason) const;

    QString m_path;
    QString m_table;
    FieldDefs m_fields;
};
