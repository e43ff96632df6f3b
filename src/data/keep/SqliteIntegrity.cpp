/*
 * Runs SQLite's integrity check on a background thread that starts with the constructor; damage()
 * collects the result and the destructor waits if nobody did.
 */
#include "SqliteIntegrity.h"

#include <QFile>

#include <sqlite3.h>

namespace {

constexpr int reportedLines = 3;

QStringList check(const QByteArray &path)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    QStringList damage;
    // Failures to open or read the file count as damage too.
    const auto fail = [&] { damage << QString::fromUtf8(sqlite3_errmsg(db)); };
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_busy_timeout(db, 5000) != SQLITE_OK
        || sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        fail();
    } else {
        int stepped = SQLITE_ROW;
        // Stepping goes on past the reported lines, because only the final code tells whether the
        // check ran to its end. A failure there adds its message as one line more.
        while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto *line = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            const QString text = QString::fromUtf8(line ? line : "");
            if (text != u"ok" && damage.size() < reportedLines)
                damage << text;
        }
        if (stepped != SQLITE_DONE)
            fail();
    }
    // Both calls accept null, so this also cleans up after a failed open or prepare.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return damage;
}

} // namespace

SqliteIntegrity::SqliteIntegrity(const QString &path)
    : m_result(std::async(std::launch::async, check, QFile::encodeName(path)))
{
}

SqliteIntegrity::~SqliteIntegrity()
{
    // After damage() the future is no longer valid, and there is nothing left to wait for.
    if (m_result.valid())
        m_result.wait();
}

QStringList SqliteIntegrity::damage()
{
    // get() empties the future, so this may be called only once.
    return m_result.get();
}
