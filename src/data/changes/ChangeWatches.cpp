/*
 * Chooses the watch by the engine's kind; the SQLite one takes no table, because its version
 * number covers commits to the whole file.
 */
#include "ChangeWatches.h"

#include "Connection.h"
#include "Engine.h"
#include "PostgresChangeWatch.h"
#include "SqliteChangeWatch.h"

std::unique_ptr<ChangeWatch> ChangeWatches::create(Connection &connection, const QString &table)
{
    switch (connection.engine().changeWatchKind()) {
    case Engine::ChangeWatchKind::ServerNotices: return std::make_unique<PostgresChangeWatch>(connection, table);
    case Engine::ChangeWatchKind::DataVersion: break;
    }
    return std::make_unique<SqliteChangeWatch>(connection);
}
