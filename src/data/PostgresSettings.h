#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

class Connection;

// The keys of a database name served by PostgreSQL (service, host, port, dbname, user)
// and the connection they open with Qt's QPSQL driver. Passwords are never among them:
// libpq reads ~/.pgpass, the file PGPASSFILE names and the service file by itself.
class PostgresSettings
{
public:
    // Throws DatabaseError for a password, an unknown key, a bad port or service name;
    // origin says where the keys come from in those messages (databases.ini by default).
    PostgresSettings(QString aliasName, const QMap<QString, QString> &keys, const QString &origin = {});

    static const QStringList &keyNames();

    // The configured keys as "host=... port=..." for messages; never holds a password.
    QString description() const;

    // Connects; a server that cannot be reached throws a DatabaseError naming host and port.
    std::shared_ptr<Connection> open() const;

private:
    QString m_aliasName;
    QMap<QString, QString> m_keys;
};
