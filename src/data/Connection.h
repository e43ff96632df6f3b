#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

class SqlDialect;

// One open database connection and the dialect that speaks to it. Removes its
// QSqlDatabase connection when destroyed.
class Connection
{
public:
    Connection(QSqlDatabase database, std::unique_ptr<SqlDialect> dialect, QString description);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase &database() { return m_database; }
    SqlDialect &dialect() { return *m_dialect; }
    // What the connection reaches, for messages ("/path/kq.sqlite", "host:port/db").
    const QString &description() const { return m_description; }

    // Opens the database again after the server dropped it; throws DatabaseError on failure.
    void reconnect();

    // A unique name for a new QSqlDatabase connection.
    static QString newConnectionName();

private:
    QSqlDatabase m_database;
    std::unique_ptr<SqlDialect> m_dialect;
    QString m_description;
};
