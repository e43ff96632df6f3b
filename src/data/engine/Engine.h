#pragma once

#include "FieldDef.h"
#include "ServerLink.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class HistoryDialect;

struct StoredColumn
{
    QString name;
    StoredKind kind = StoredKind::Unknown;
};

// What the store's catalogue says of a table.
struct TableDescription
{
    QList<StoredColumn> columns;
    bool keyUsable = true; // has a key that orders and identifies its rows
    bool readOnly = false; // this connection cannot write it
};

// What differs between the stores: the key that gives a table its order, how a table
// describes its columns, how dates and times are held, and how errors read; and, as the
// ServerLink of its Connection, whether an error lost the server.
class Engine : public ServerLink
{
public:
    Engine &engine() override { return *this; }

    // The column that orders and identifies rows ("rowid" in SQLite).
    virtual QString keyColumn() const = 0;

    // The one file on this computer that holds the whole database; empty for a server.
    virtual QString databaseFile() const { return {}; }

    // A statement that answers whether the table is there, as one true or false.
    virtual QString tableExistsSql(const QString &table) const = 0;
    // The table's columns and whether it can serve as a data set; nullopt when there is
    // no such table. Throws DatabaseError when the catalogue cannot be read.
    virtual std::optional<TableDescription> describe(Connection &connection, const QString &table) = 0;
    // Sets the connection up for durable writes, once the table it is for was found:
    // nothing is changed in a database that turns out not to be the right one.
    virtual void prepareForWrites(Connection &connection) { Q_UNUSED(connection) }
    // The message for a table whose key cannot order a data set.
    virtual QString unusableKeyMessage(const QString &table) const = 0;

    // A field value (QString, QDate, QTime or empty) in the form the store keeps it; an
    // empty value is a null text.
    QVariant toStorage(FieldKind kind, const QVariant &value) const;
    // A stored value back as QString, QDate, QTime or empty; nullopt when it cannot be read.
    std::optional<QVariant> fromStorage(FieldKind kind, const QVariant &stored) const;

    // An SQL expression for the milliseconds since midnight of a time column (quoted
    // name); NULL where the column is empty or holds no time.
    virtual QString millisecondsSql(const QString &column) const = 0;

    // A FROM item that binds one value, the desk and kind of change, where the store's
    // history trigger reads it, within the write's own statement ("" when the store takes
    // it otherwise).
    virtual QString deskSource() const { return {}; }

    // SQL type for creating a column of this field.
    virtual QString columnType(const FieldDef &field) const = 0;
    // What an INSERT says between its columns and VALUES to give the key column a value
    // of its own (a key the store otherwise always generates).
    virtual QString givenKeyClause() const { return {}; }
    // Definition of the key column when a new table must declare one ("" when implicit).
    virtual QString keyColumnDefinition() const { return {}; }
    // Whether the table's key stays with its records for good (SQLite: only an INTEGER
    // PRIMARY KEY survives VACUUM). Throws DatabaseError.
    virtual bool hasStableKey(Connection &connection, const QString &table)
    {
        Q_UNUSED(connection) Q_UNUSED(table) return true;
    }
    // Gives the table such a key, every record keeping the one it has; new keys start above
    // those that the column row_key of keysNamedIn names (the history), when it exists.
    // Throws DatabaseError.
    virtual void addStableKey(Connection &connection, const QString &table, const QString &keysNamedIn)
    {
        Q_UNUSED(connection) Q_UNUSED(table) Q_UNUSED(keysNamedIn)
    }
    // Full CREATE TABLE statement for a new table with these fields.
    QString createTableSql(const QString &table, const FieldDefs &fields) const;

    // How a desk hears of other desks' commits to a table: SQLite's data version, read on
    // the desk's own connection, or notices the server sends (where the table's triggers
    // send them; PostgresChangeTrigger).
    enum class ChangeWatchKind { DataVersion, ServerNotices };
    virtual ChangeWatchKind changeWatchKind() const = 0;

    // How a table's history is kept and read in this store.
    virtual const HistoryDialect &history() const = 0;

    // Whether a statement can write a row and read others in one go (a data-modifying
    // WITH), so that a remote server is asked once.
    virtual bool writesInWith() const { return false; }

    // Whether an error of the store says the database cannot be written.
    virtual bool isReadOnlyError(const QSqlError &error) const { Q_UNUSED(error) return false; }
    // Whether an error of the store says that a statement lost a race with another
    // transaction and may succeed when run again (PostgreSQL at REPEATABLE READ, where the
    // history's head moved after the statement's snapshot).
    virtual bool isSerializationFailure(const QSqlError &error) const { Q_UNUSED(error) return false; }
    // The statement that opens a transaction of several writes: on PostgreSQL at READ
    // COMMITTED whatever the database's default, so that its writes queue behind others.
    virtual QString beginWrites() const { return QStringLiteral("BEGIN"); }
    // Stops a statement running on the connection from another thread; empty where the
    // store offers no way.
    virtual std::function<void()> interrupter(QSqlDatabase &db) const { Q_UNUSED(db) return {}; }
    // A statement, run on the desk's own connection, that takes one of a few places for
    // a count of the whole table and answers its number, or NULL when all are taken;
    // empty where counts need no place. The place goes with the connection, or with
    // releaseCountPlaceSql(place).
    virtual QString countPlaceSql() const { return {}; }
    virtual QString releaseCountPlaceSql(int place) const { Q_UNUSED(place) return {}; }

    static QString quoteIdentifier(const QString &name);
    // A text as an SQL string literal. Only for names from the program's own fixed
    // lists (tables, columns); values are always bound.
    static QString quoteName(const QString &name);

protected:
    // Non-empty values only.
    virtual QVariant encode(FieldKind kind, const QVariant &value) const = 0;
    virtual std::optional<QVariant> decode(FieldKind kind, const QVariant &stored) const = 0;
};
