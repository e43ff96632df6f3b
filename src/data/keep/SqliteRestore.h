#pragma once

#include "BackupSummary.h"
#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

class Connection;

// A backup into a SQLite database: attached read-only, its rows and entries copied as
// they are (SQLite's chain is the backup's own), the restore entry sealed after them.
class SqliteRestore
{
    Q_DECLARE_TR_FUNCTIONS(SqliteRestore)

public:
    SqliteRestore(Connection &target, QString table, FieldDefs fields);
    void from(const BackupSummary &backup);

private:
    void run(const QString &sql, const QVariantList &bound = {});
    void copy(const BackupSummary &backup);

    Connection &m_target;
    QString m_table;
    FieldDefs m_fields;
};
