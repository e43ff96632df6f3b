#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

class QSqlError;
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

    // The database to run statements on. When an earlier statement lost the connection
    // (a server restarted), connects again first; throws DatabaseError when it cannot.
    QSqlDatabase &database();
    SqlDialect &dialect() { return *m_dialect; }
    // What the connection reaches, for messages ("/path/kq.sqlite", "host=... port=...").
    const QString &description() const { return m_description; }

    // The message for a failed statement. A lost connection is remembered, so that the
    // next use of database() connects again, and the message says so.
    QString failure(const QString &what, const QSqlError &error);
    bool isLost() const { return m_lost; }

    // Opens the database again after the server dropped it; throws DatabaseError on failure.
    void reconnect();

    // A unique name for a new QSqlDatabase connection.
    static QString newConnectionName();

private:
    QSqlDatabase m_database;
    std::unique_ptr<SqlDialect> m_dialect;
    QString m_description;
    bool m_lost = false;
};
