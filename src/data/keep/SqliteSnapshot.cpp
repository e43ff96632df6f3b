#include "SqliteSnapshot.h"

#include "BackupSummary.h"
#include "Connection.h"
#include "SqliteEngine.h"
#include "TrailingSync.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct CloseDatabase
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

struct FinishBackup
{
    void operator()(sqlite3_backup *backup) const { sqlite3_backup_finish(backup); }
};

// The copy goes to the disk in parts of this size, each flushed behind the next.
constexpr int partBytes = 512 * 1024;

int pageSize(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA main.page_size", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

// Holds one read transaction on the source while the copy is made in parts. The backup
// then reads every part from the same moment, and a desk's commit between two parts does
// not make it start again (which it would, over and over, while the desks keep writing).
class SourceSnapshot
{
public:
    explicit SourceSnapshot(sqlite3 *source)
        : m_source(source)
        , m_began(sqlite3_get_autocommit(source) != 0 && sqlite3_exec(source, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
    {
        // Reading starts the transaction; a failure here is the copy's first step's, too.
        sqlite3_exec(source, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    ~SourceSnapshot()
    {
        if (m_began)
            sqlite3_exec(m_source, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    SourceSnapshot(const SourceSnapshot &) = delete;
    SourceSnapshot &operator=(const SourceSnapshot &) = delete;

private:
    sqlite3 *m_source;
    bool m_began;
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
    std::unique_ptr<sqlite3, CloseDatabase> to(opened);
    const auto fail = [&](const QString &what) {
        throw BackupError(tr("Cannot write the backup %1: %2").arg(target, what));
    };
    if (openCode != SQLITE_OK)
        fail(QString::fromUtf8(opened ? sqlite3_errmsg(opened) : sqlite3_errstr(openCode)));
    // The copy is synced as a whole before it is given its name; no journal is needed while it is written.
    sqlite3_exec(to.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // A small cache: the pages copied go on to the file as they come, for the flush behind them.
    sqlite3_exec(to.get(), "PRAGMA cache_size=16", nullptr, nullptr, nullptr);
    TrailingSync flushes(target);
    if (!flushes.isOpen())
        fail(QString::fromLocal8Bit(strerror(errno)));
    const SourceSnapshot snapshot(from);
    std::unique_ptr<sqlite3_backup, FinishBackup> backup(sqlite3_backup_init(to.get(), "main", from, "main"));
    if (!backup)
        fail(QString::fromUtf8(sqlite3_errmsg(to.get())));
    const int pagesPerPart = std::max(1, partBytes / std::max(1, pageSize(from)));
    int stepped = SQLITE_OK;
    while (stepped == SQLITE_OK) {
        stepped = sqlite3_backup_step(backup.get(), pagesPerPart);
        if (stepped == SQLITE_OK && !flushes.partWritten())
            fail(QString::fromLocal8Bit(strerror(errno)));
    }
    const int finished = sqlite3_backup_finish(backup.release());
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished)));
    if (!flushes.finish())
        fail(QString::fromLocal8Bit(strerror(errno)));
    char *error = nullptr;
    if (sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, &error) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(error);
        sqlite3_free(error);
        fail(reason);
    }
    if (sqlite3_close(to.release()) != SQLITE_OK)
        fail(tr("the file could not be closed"));
}
