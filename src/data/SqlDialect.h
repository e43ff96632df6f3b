#pragma once

#include "FieldDef.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <optional>

struct StoredColumn
{
    QString name;
    StoredKind kind = StoredKind::Unknown;
};

// What differs between the stores: the key that gives a table its order, how a table
// describes its columns, and how dates and times are held.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    // The column that orders and identifies rows ("rowid" in SQLite).
    virtual QString keyColumn() const = 0;

    // The table's columns, or nullopt when there is no such table.
    virtual std::optional<QList<StoredColumn>> describeTable(QSqlDatabase &db, const QString &table) = 0;

    // Throws DatabaseError when the table cannot serve as a data set (no usable key, ...).
    virtual void checkTableUsable(QSqlDatabase &db, const QString &table) { Q_UNUSED(db) Q_UNUSED(table) }

    // Whether this connection can write the table.
    virtual bool isReadOnly(QSqlDatabase &db, const QString &table) = 0;

    // A field value (QString, QDate, QTime or null) in the form the store keeps it.
    virtual QVariant toStorage(FieldKind kind, const QVariant &value) const = 0;
    // A stored value back as QString, QDate, QTime or null; nullopt when it cannot be read.
    virtual std::optional<QVariant> fromStorage(FieldKind kind, const QVariant &stored) const = 0;

    // An SQL expression for the milliseconds since midnight of a time column (quoted
    // name); NULL where the column is empty or holds no time.
    virtual QString millisecondsSql(const QString &column) const = 0;

    // SQL type for creating a column of this field.
    virtual QString columnType(const FieldDef &field) const = 0;
    // Definition of the key column when a new table must declare one ("" when implicit).
    virtual QString keyColumnDefinition() const { return {}; }
    // Full CREATE TABLE statement for a new table with these fields.
    QString createTableSql(const QString &table, const FieldDefs &fields) const;

    // Whether an error of the store says the database cannot be written.
    virtual bool isReadOnlyError(const QSqlError &error) const { Q_UNUSED(error) return false; }

    // Whether an error of the store means the connection was lost.
    virtual bool isConnectionLost(const QSqlError &error) const { Q_UNUSED(error) return false; }

    static QString quoteIdentifier(const QString &name);
};
