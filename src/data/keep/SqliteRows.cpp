/*
 * Feeds many rows through one prepared statement: the constructor compiles the SQL, add() binds a
 * list by position, steps once and resets, and the destructor finalizes. Failures on that path end
 * in fail(), which reads the message off the handle, so it must be called before another SQLite
 * call replaces it. The handle is borrowed and not closed here. ofEntry() and run() need no
 * prepared statement.
 */
#include "SqliteRows.h"

#include "BackupSummary.h"
#include "HistoryChain.h"

#include <sqlite3.h>

SqliteRows::SqliteRows(sqlite3 *db, const QString &sql, QString what)
    : m_db(db)
    , m_what(std::move(what))
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK)
        fail();
}

SqliteRows::~SqliteRows()
{
    sqlite3_finalize(m_statement);
}

void SqliteRows::fail() const
{
    throw BackupError(QStringLiteral("%1: %2").arg(m_what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

// Each list must cover every parameter: a reset keeps the old bindings, so a shorter list would
// store the previous row's values in the rest.
void SqliteRows::add(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        int bound = SQLITE_OK;
        if (value.isNull() || !value.isValid()) {
            bound = sqlite3_bind_null(m_statement, i + 1);
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            bound = sqlite3_bind_int64(m_statement, i + 1, value.toLongLong());
        } else {
            const QString text = value.toString();
            // The length is in bytes, two per UTF-16 unit: "abc" passes 6. SQLITE_TRANSIENT makes
            // SQLite copy the text, which is gone before the step.
            bound = sqlite3_bind_text16(m_statement, i + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        }
        if (bound != SQLITE_OK)
            fail();
    }
    const int stepped = sqlite3_step(m_statement);
    // Reset before the check, so that a failed row does not leave the statement half-run; the
    // row's error stays on the handle for fail().
    sqlite3_reset(m_statement);
    if (stepped != SQLITE_DONE)
        fail();
}

void SqliteRows::run(sqlite3 *db, const char *sql, const QString &what)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw BackupError(QStringLiteral("%1: %2").arg(what, reason));
    }
}

QVariantList SqliteRows::ofEntry(const HistoryEntry &entry)
{
    const auto text = [](const QString &value) { return value.isEmpty() ? QVariant() : QVariant(value); };
    // The order must match the INSERT's columns, as add() goes by position alone.
    return {entry.id,          entry.at,   text(entry.host),   text(entry.osUser), text(entry.dbRole), entry.action,
            entry.rowKey,      text(entry.before), text(entry.after), text(entry.hash),
            entry.reverts ? QVariant(entry.reverts) : QVariant()};
}
