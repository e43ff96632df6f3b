#pragma once

#include "BackupSummary.h"
#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

class Connection;

// A backup into a PostgreSQL table: in one transaction with the history's trigger put
// aside (the table locked meanwhile), the rows go in by COPY with their keys, the entries
// through a temporary table in which the server gives their times and values its own
// forms, which are then chained as its trigger chains them and copied into the history.
class PostgresRestore
{
    Q_DECLARE_TR_FUNCTIONS(PostgresRestore)

public:
    PostgresRestore(Connection &target, QString table, FieldDefs fields);
    void from(const BackupSummary &backup);

private:
    void run(const QString &sql, const QVariantList &bound = {});
    void copyRows(Connection &backup);
    void stageEntries(Connection &backup, const BackupSummary &summary);
    void chainEntries();

    Connection &m_target;
    QString m_table;
    FieldDefs m_fields;
};
