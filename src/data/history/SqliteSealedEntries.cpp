/*
 * Appends entries to a history table through one prepared INSERT, chaining each to the one before
 * by its hash. The constructor reads the time and the newest hash once; write() then derives each
 * further hash from m_previous, so nothing is read back between rows. That holds only while nobody
 * else adds entries to the table.
 */
#include "SqliteSealedEntries.h"

#include "Connection.h"
#include "HistoryTables.h"
#include "KaoqinError.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <sqlite3.h>

namespace {

void bindText(sqlite3_stmt *statement, int column, QByteArrayView text)
{
    // A null view becomes NULL, an empty one empty text. With SQLITE_STATIC SQLite keeps the
    // pointer and copies nothing, so the bytes must stay in place until the step is done.
    if (text.data())
        sqlite3_bind_text(statement, column, text.data(), int(text.size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(statement, column);
}

} // namespace

SqliteSealedEntries::SqliteSealedEntries(Connection &connection, sqlite3 *db, const QString &history, QString failure)
    : m_connection(connection)
    , m_db(db)
    , m_failure(std::move(failure))
{
    sqlite3_stmt *head = nullptr;
    const auto finalize = qScopeGuard([&] { sqlite3_finalize(head); });
    const QByteArray start = QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f', 'now'), "
                                            "(SELECT hash FROM %1 ORDER BY id DESC LIMIT 1)")
                                 .arg(history)
                                 .toUtf8();
    const QByteArray insert = QStringLiteral("INSERT INTO %1 (at, %2, hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                  .arg(history, QString::fromLatin1(HistoryTables::entryColumns))
                                  .toUtf8();
    // The insert is prepared last: the destructor does not run when the constructor throws, and a
    // failure here leaves no insert to finalize.
    if (sqlite3_prepare_v2(m_db, start.constData(), int(start.size()), &head, nullptr) != SQLITE_OK
        || sqlite3_step(head) != SQLITE_ROW
        || sqlite3_prepare_v2(m_db, insert.constData(), int(insert.size()), &m_insert, nullptr) != SQLITE_OK)
        fail();
    m_at = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(head, 0)), sqlite3_column_bytes(head, 0));
    // In an empty history the subquery gives NULL, and the chain starts from an empty hash.
    m_previous = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(head, 1)), sqlite3_column_bytes(head, 1));
    // Bound once for all entries, as sqlite3_reset() keeps bindings; m_at must not change
    // afterwards.
    sqlite3_bind_text(m_insert, 1, m_at.constData(), int(m_at.size()), SQLITE_STATIC);
}

SqliteSealedEntries::~SqliteSealedEntries()
{
    sqlite3_finalize(m_insert);
}

void SqliteSealedEntries::fail() const
{
    throw DatabaseError(QCoreApplication::translate("SqliteSealedEntries", "%1 in %2: %3")
                            .arg(m_failure, m_connection.description(), QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void SqliteSealedEntries::write(const HistoryEntryBytes &entry)
{
    m_entry = entry;
    m_entry.at = m_at;
    m_previous = m_digest.of(m_previous, m_entry);
    bindText(m_insert, 2, entry.host);
    bindText(m_insert, 3, entry.osUser);
    bindText(m_insert, 4, entry.action);
    sqlite3_bind_int64(m_insert, 5, entry.rowKey);
    bindText(m_insert, 6, entry.before);
    bindText(m_insert, 7, entry.after);
    sqlite3_bind_text(m_insert, 8, m_previous.constData(), int(m_previous.size()), SQLITE_STATIC);
    const int written = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    if (written != SQLITE_DONE)
        fail();
}
