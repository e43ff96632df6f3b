#pragma once

#include "FieldDef.h"
#include "HistoryChain.h"

#include <QCoreApplication>
#include <QString>
#include <QVariant>

class Connection;

// Undoes one entry of a table's history, as a change of its own recorded with kind
// "revert": a removed record comes back with its fields and its key (where the key is
// free); an edit, stamp or total gets its before values back where the record still holds
// the after values; an inserted or registered record is removed if it still holds what
// was inserted. Otherwise it is refused, naming the field changed since, and nothing is
// written. The revert entry keeps the number of the entry it undid. An entry is reverted
// once: the revert entry that names it is found and named (or, for revert entries written
// before they kept the number, a later one on the same record with before and after swapped).
class HistoryRevert
{
    Q_DECLARE_TR_FUNCTIONS(HistoryRevert)

public:
    HistoryRevert(Connection &connection, QString table, FieldDefs fields);

    struct Result
    {
        HistoryEntry reverted;
        QString done; // one line: what was written
    };
    // Throws RefusedInput for an entry that cannot be reverted (with the reason), and
    // DatabaseError for a failed read or write; nothing is written then.
    Result revert(qint64 entryNumber);

private:
    using Values = QList<std::pair<qsizetype, QVariant>>; // field index, typed value (invalid: empty)

    std::optional<HistoryEntry> entry(const QString &where, const QVariantList &bound) const;
    Values valuesOf(const QString &json, qint64 entryNumber) const;
    struct Record
    {
        QVariantList values; // typed, one per field
        QVariantList stored; // as the database holds them
    };
    std::optional<Record> record(qint64 key) const;
    void refuseIfReverted(const HistoryEntry &entry, const Values &before, const Values &after) const;
    void requireHeld(const HistoryEntry &entry, const QVariantList &now, const Values &expected) const;
    QString write(const HistoryEntry &entry, const Values &before, const Values &after);
    void run(const QString &sql, const QVariantList &bound, qint64 expectedRows) const;
    QString text(qsizetype field, const QVariant &value) const;

    Connection &m_connection;
    QString m_table;
    FieldDefs m_fields;
};
