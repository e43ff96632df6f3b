#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

class Connection;

// The keys of a database name served by PostgreSQL (service, host, port, dbname, user,
// and the TLS keys sslmode, sslrootcert, sslcert, sslkey) and the connection they open
// with Qt's QPSQL driver. Secrets are never among them: libpq reads passwords from
// ~/.pgpass, the file PGPASSFILE names or the service file, and the TLS keys name files.
class PostgresSettings
{
public:
    // Throws DatabaseError for a password, an unknown key, a bad port, service name,
    // sslmode or file path; where says where the keys come from in those messages ("The
    // database name 'kq' in /path/databases.ini"). Relative file paths are taken from folder.
    PostgresSettings(QString aliasName, const QMap<QString, QString> &keys, const QString &where,
                     const QString &folder);

    static const QStringList &keyNames();
    // The keys that name a file (sslrootcert, sslcert, sslkey).
    static const QStringList &fileKeyNames();
    // Keys that would hold a secret (password, sslpassword); refused everywhere.
    static bool isSecretKey(const QString &key);

    // The configured keys as "host=... port=..." for messages; never holds a password.
    QString description() const;

    // Connects; a server that cannot be reached throws a DatabaseError naming host and port.
    std::shared_ptr<Connection> open() const;

private:
    void checkValues(const QString &where) const;
    void checkFilePath(const QString &where, const QString &key) const;

    QString m_aliasName;
    QMap<QString, QString> m_keys;
};
