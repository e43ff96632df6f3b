#pragma once

#include "FieldDef.h"

#include <QString>
#include <QVariantList>
#include <memory>

class Connection;
class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class Engine;

// The attendance table on the database name kq, checked as opening it checks: the
// table exists, has the nine fields with their kinds and a key that orders its rows.
// Gives the quoted names for statements; every identifier comes from the fixed field
// list.
class AttendanceStore
{
public:
    // Throws DatabaseError when kq cannot be reached or its table does not serve.
    AttendanceStore();
    ~AttendanceStore();

    QSqlDatabase &database();
    Connection &connection() { return *m_connection; }
    Engine &engine();
    const QString &description() const;
    const FieldDefs &fields() const;

    QString table() const;
    // The table's name as the database knows it, unquoted.
    const QString &tableName() const { return m_table; }
    QString column(const QString &field) const;
    QString keyColumn() const;
    // The nine columns, quoted, in their declared order.
    QString columnList() const;

    // A statement prepared through the connection; throws DatabaseError saying what failed.
    QSqlQuery prepare(const QString &what, const QString &sql);
    // Runs a prepared statement with these values bound in order, within the connection's
    // statement limit. The whole result is fetched then (the query is not forward-only),
    // so reading it waits on nothing: a server that stops answering is given up after
    // the limit, whatever the statement.
    void execute(const QString &what, QSqlQuery &query, const QVariantList &bound = {});
    QSqlQuery run(const QString &what, const QString &sql, const QVariantList &bound = {});

    bool isEmpty();
    bool isReadOnly() const;

    // A DatabaseError for a failed statement, with the store's own message.
    [[noreturn]] void fail(const QString &what, const QSqlError &error);

private:
    std::shared_ptr<Connection> m_connection;
    QString m_table;
    bool m_readOnly = false;
};
