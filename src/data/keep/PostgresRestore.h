#pragma once

#include "BackupSummary.h"
#include "FieldDef.h"
#include "PostgresCopy.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>

class Connection;

// A backup into a PostgreSQL table: in one transaction with the history's trigger put
// aside (the table locked meanwhile), the rows go in by COPY with their keys, and the
// entries are chained as its trigger chains them and copied into the history. The chain
// covers the server's texts of an entry's time and fields: the restore makes those
// itself where it knows them exactly, and otherwise sends the entries through a
// temporary table first, in which the server gives them their forms. Rows and entries
// go in COPY's binary form where the tables have the column types kaoqin makes.
class PostgresRestore
{
    Q_DECLARE_TR_FUNCTIONS(PostgresRestore)

public:
    PostgresRestore(Connection &target, QString table, FieldDefs fields);
    void from(const BackupSummary &backup);

private:
    void run(const QString &sql, const QVariantList &bound = {});
    QHash<QString, QString> columnTypes(const QString &table);
    PostgresCopy::Format rowsFormat();
    PostgresCopy::Format entriesFormat();
    void copyRows(Connection &backup);
    bool copyEntries(Connection &backup, const BackupSummary &summary);
    void stageEntries(Connection &backup, const BackupSummary &summary);
    void chainEntries();

    Connection &m_target;
    QString m_table;
    FieldDefs m_fields;
};
