/*
 * Streams the table's rows out of one prepared SELECT. The constructor compiles the statement that
 * the base class supplies, each next() steps it once and refills m_values, and the destructor
 * finalizes it. The statement lives on the connection's own handle, so the reader must be gone
 * before that connection closes.
 */
#include "SqliteRowReader.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "FieldCodec.h"
#include "KaoqinError.h"
#include "SqliteHandle.h"

#include <QSqlDatabase>

#include <sqlite3.h>

namespace {

// Stored dates and times are short ASCII texts; anything longer is neither.
constexpr int longestStoredText = 16;

} // namespace

sqlite3 *SqliteRowReader::handleOf(const QSqlDatabase &database)
{
    return SqliteHandle::of(database);
}

bool SqliteRowReader::canRead(const QSqlDatabase &database)
{
    return SqliteHandle::of(database) != nullptr;
}

SqliteRowReader::SqliteRowReader(AttendanceStore &store)
    : AttendanceRowReader(store)
    , m_db(handleOf(store.database()))
{
    const QByteArray sql = selectSql().toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK)
        fail(AttendanceRowReader::tr("Cannot read the table %1").arg(AttendanceTable::tableName));
}

SqliteRowReader::~SqliteRowReader()
{
    sqlite3_finalize(m_statement);
}

void SqliteRowReader::fail(const QString &what) const
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

bool SqliteRowReader::next()
{
    const int step = sqlite3_step(m_statement);
    if (step == SQLITE_DONE)
        return false;
    // m_row counts the rows already delivered, so a failure after ten rows names row 11.
    if (step != SQLITE_ROW)
        fail(AttendanceRowReader::tr("Cannot read row %1 of the table %2").arg(m_row + 1).arg(AttendanceTable::tableName));
    ++m_row;
    for (qsizetype i = 0; i < m_values.size(); ++i)
        m_values[i] = value(i, int(i));
    return true;
}

QVariant SqliteRowReader::value(qsizetype field, int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return {};
    // The text is fetched before its size: the fetch may convert the value, and the size then
    // counts the UTF-8 bytes. The pointer lasts only until the next step, so results are copied
    // out of it.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    const FieldKind kind = m_store.fields().at(field).kind;
    if (kind == FieldKind::String)
        return QString::fromUtf8(text, size);

    // The cap keeps a longer text from overrunning the buffer. Of 20 stored bytes 16 are widened,
    // but parsing is skipped and badValue() gets all 20.
    char16_t wide[longestStoredText];
    const QStringView view(wide, qMin(size, longestStoredText));
    for (qsizetype i = 0; i < view.size(); ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    if (size <= longestStoredText) {
        if (const auto value = FieldCodec::of(kind).fromText(view))
            return *value;
    }
    badValue(field, QString::fromUtf8(text, size));
}
