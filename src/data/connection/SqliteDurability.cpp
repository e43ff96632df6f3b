#include "SqliteDurability.h"

#include "KaoqinError.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

QString pragma(QSqlDatabase &database, const QString &statement, const QString &path)
{
    QSqlQuery query(database);
    if (!query.exec(statement))
        throw DatabaseError(QStringLiteral("Cannot set up the database file %1 (%2): %3")
                                .arg(path, statement, query.lastError().text()));
    const QString value = query.next() ? query.value(0).toString().toLower() : QString();
    query.finish();
    return value;
}

} // namespace

namespace SqliteDurability {

void apply(QSqlDatabase &database, const QString &path)
{
    // Rollback journals sync the journal before the database: a crash leaves either.
    static const QStringList durableModes{QStringLiteral("wal"), QStringLiteral("delete"),
                                          QStringLiteral("truncate"), QStringLiteral("persist")};
    QString mode;
    try {
        // SQLite answers with the mode now in force: where it cannot switch to WAL it may report
        // no error and simply name the old mode, such as "delete".
        mode = pragma(database, QStringLiteral("PRAGMA journal_mode=WAL"), path);
    } catch (const DatabaseError &error) {
        // SQLite keeps its log or journal as files beside the database.
        throw DatabaseError(QStringLiteral("The database file %1 cannot keep its journal in the folder %2: %3; "
                                           "kaoqin needs to write in the database's folder")
                                .arg(path, QFileInfo(path).absolutePath(), error.message()));
    }
    // The modes "memory" and "off" end here, and so does an empty answer.
    if (!durableModes.contains(mode))
        throw DatabaseError(QStringLiteral("The database file %1 keeps its journal in the mode '%2', which a crash "
                                           "can leave damaged; kaoqin needs the write-ahead log or a rollback journal")
                                .arg(path, mode));
    pragma(database, QStringLiteral("PRAGMA synchronous=FULL"), path);
    constexpr int full = 2;
    // An empty or unreadable answer converts to 0 and is refused like a level that is too low.
    if (pragma(database, QStringLiteral("PRAGMA synchronous"), path).toInt() < full)
        throw DatabaseError(QStringLiteral("The database file %1 does not sync each commit to the disk "
                                           "(PRAGMA synchronous=FULL was refused)")
                                .arg(path));
}

} // namespace SqliteDurability
