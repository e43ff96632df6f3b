#pragma once

#include <QString>

// What differs between the stores in a table's history: which way its entries are kept,
// and the SQL that reads them. The history library builds the schema that scheme() names.
class HistoryDialect
{
public:
    virtual ~HistoryDialect() = default;

    // SealedByDesk: row triggers write the entries and the desk seals them in the
    // transaction that wrote them, as a trigger there has no hash function (SQLite).
    // ChainedByServer: statement triggers chain the entries on the server behind a head
    // row that writers queue on (PostgreSQL).
    enum class Scheme { SealedByDesk, ChainedByServer };
    virtual Scheme scheme() const = 0;

    // The columns of an entry in HistoryEntry's order, for a SELECT on the history table:
    // the time as UTC text, the JSON sides as their text, the reverted entry's number
    // last (NULL from a history made before it was kept: withReverts false).
    virtual QString entryColumns(bool withReverts) const = 0;
    // A query that answers whether the table has the column, as one count.
    virtual QString columnCountSql(const QString &table, const QString &column) const = 0;
    // The time of an entry (the column, qualified as the query needs) and a bound
    // parameter, both comparable with UTC text "YYYY-MM-DD HH:MM:SS".
    virtual QString utcTime(const QString &column) const = 0;
    virtual QString utcTimeParameter() const = 0;
    // The text of one field of a JSON object column; field is a name from the program's
    // own field list.
    virtual QString jsonText(const QString &column, const QString &field) const = 0;
};

class SqliteHistoryDialect final : public HistoryDialect
{
public:
    Scheme scheme() const override { return Scheme::SealedByDesk; }
    QString entryColumns(bool withReverts) const override;
    QString columnCountSql(const QString &table, const QString &column) const override;
    QString utcTime(const QString &column) const override { return column; }
    QString utcTimeParameter() const override { return QStringLiteral("?"); }
    QString jsonText(const QString &column, const QString &field) const override;
};

class PostgresHistoryDialect final : public HistoryDialect
{
public:
    // to_char's format for an entry's time, as the history's trigger hashes it.
    static inline const QString timeFormat = QStringLiteral("YYYY-MM-DD HH24:MI:SS.US");

    Scheme scheme() const override { return Scheme::ChainedByServer; }
    QString entryColumns(bool withReverts) const override;
    QString columnCountSql(const QString &table, const QString &column) const override;
    QString utcTime(const QString &column) const override;
    QString utcTimeParameter() const override { return QStringLiteral("CAST(? AS timestamp)"); }
    QString jsonText(const QString &column, const QString &field) const override;
};
