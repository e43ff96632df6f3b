#pragma once

#include <QMap>
#include <QString>
#include <memory>

class Connection;

// Where database names are defined: the INI file databases.ini in the program's
// configuration folder, one group per database name:
//   [kq]
//   driver=sqlite
//   database=/path/to/kq.sqlite     (relative to the folder of databases.ini)
// or a PostgreSQL server:
//   [kq]
//   driver=postgresql
//   service=kaoqin                  (or host=, port=, dbname=, user=; never a password;
//                                    sslmode=, sslrootcert=, sslcert=, sslkey= as file paths)
class DatabaseConfig
{
public:
    // $XDG_CONFIG_HOME/kaoqin, or ~/.config/kaoqin.
    static QString configDirectory();
    static QString databasesIniPath();
    // $XDG_DATA_HOME/kaoqin, or ~/.local/share/kaoqin.
    static QString dataDirectory();

    struct Alias
    {
        QString name;
        QString driver;
        QMap<QString, QString> keys; // every key of the group but "driver"
    };

    // The definition of a database name; throws DatabaseError when it is not defined.
    static Alias lookup(const QString &databaseName);
    static bool isDefined(const QString &databaseName);

    // A path from databases.ini made absolute against the folder of databases.ini.
    static QString resolvePath(const QString &path);

    // Opens a connection to a defined database name; never creates a database.
    static std::shared_ptr<Connection> open(const QString &databaseName);
};
