/*
 * Copies an open database into the file at target: it borrows the source's handle, opens the
 * target on a handle of its own, runs SQLite's backup between the two, then sets the journal mode
 * and closes. A failure throws BackupError and leaves on disk whatever was written, so the caller
 * has to deal with the partial file.
 */
#include "SqliteSnapshot.h"

#include "BackupSummary.h"
#include "Connection.h"
#include "SqliteEngine.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>

namespace {

struct CloseDatabase
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

} // namespace

void SqliteSnapshot::copy(Connection &source, const QString &target)
{
    sqlite3 *from = SqliteEngine::handleOf(source.database());
    if (!from)
        throw BackupError(tr("Cannot back up %1: its SQLite connection is not open").arg(source.description()));
    sqlite3 *opened = nullptr;
    const int openCode = sqlite3_open_v2(QFile::encodeName(target).constData(), &opened,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before the code is checked, because SQLite usually returns a handle even when opening
    // fails, and it must still be closed.
    std::unique_ptr<sqlite3, CloseDatabase> to(opened);
    const auto fail = [&](const QString &what) {
        throw BackupError(tr("Cannot write the backup %1: %2").arg(target, what));
    };
    if (openCode != SQLITE_OK)
        fail(QString::fromUtf8(opened ? sqlite3_errmsg(opened) : sqlite3_errstr(openCode)));
    // The copy is synced as a whole before it is given its name; no journal is needed while it is written.
    sqlite3_exec(to.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup *backup = sqlite3_backup_init(to.get(), "main", from, "main");
    if (!backup)
        fail(QString::fromUtf8(sqlite3_errmsg(to.get())));
    // All pages in one step: one read transaction, so one moment of the source.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Called whatever the step returned, since it frees the backup object. The step's code is
    // reported first: finish does not repeat a busy or locked result.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished)));
    char *error = nullptr;
    // The copied pages bring the source's write-ahead log setting with them; this switches the
    // copy back.
    if (sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, &error) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(error);
        sqlite3_free(error);
        fail(reason);
    }
    // Closed by hand because the deleter discards the result; release() keeps it from closing the
    // handle again.
    if (sqlite3_close(to.release()) != SQLITE_OK)
        fail(tr("the file could not be closed"));
}
