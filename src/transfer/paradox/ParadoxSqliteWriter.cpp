/*
 * Inserts imported rows through SQLite's C interface on the handle of the Qt connection. One
 * statement is prepared at construction; add() converts a row to stored text, binds, steps and
 * resets, then hands the same stored values to the history entries if the recorder gave some.
 * recordEntriesIn() has to come before the first add(), or the rows already written get no entry
 * here.
 */
#include "ParadoxSqliteWriter.h"

#include "AttendanceStore.h"
#include "KaoqinError.h"
#include "Engine.h"
#include "HistoryRecorder.h"
#include "SqliteInsertEntries.h"
#include "SqliteRowReader.h"

#include <sqlite3.h>

ParadoxSqliteWriter::ParadoxSqliteWriter(AttendanceStore &store, const QString &source)
    : m_store(store)
    , m_source(source)
    , m_db(SqliteRowReader::handleOf(store.database()))
{
    const QStringList placeholders(store.fields().size(), QStringLiteral("?"));
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(store.table(), store.columnList(), placeholders.join(QStringLiteral(", ")))
                               .toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_insert, nullptr) != SQLITE_OK)
        fail(tr("Cannot prepare the insert"));
}

ParadoxSqliteWriter::~ParadoxSqliteWriter()
{
    sqlite3_finalize(m_insert);
}

void ParadoxSqliteWriter::fail(const QString &what) const
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void ParadoxSqliteWriter::recordEntriesIn(HistoryRecorder &recorder)
{
    m_entries = recorder.insertEntries();
}

void ParadoxSqliteWriter::add(const QList<QVariant> &values, qint64 record)
{
    const FieldDefs &fields = m_store.fields();
    m_values.resize(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString stored = m_store.engine().toStorage(fields.at(i).kind, values.at(i)).toString();
        // SQLITE_STATIC makes SQLite read the bytes in place, so they are kept in m_values and not
        // in a local, which would be gone before the step.
        QByteArray &value = m_values[i];
        value = stored.isNull() ? QByteArray() : stored.toUtf8();
        const int column = int(i) + 1;
        const int bound = value.isNull() ? sqlite3_bind_null(m_insert, column)
                                         : sqlite3_bind_text(m_insert, column, value.constData(), int(value.size()),
                                                             SQLITE_STATIC);
        if (bound != SQLITE_OK)
            fail(tr("Cannot insert record %1 of %2").arg(record).arg(m_source));
    }
    const int stepped = sqlite3_step(m_insert);
    // Reset before the check, because a statement left in the middle of a step refuses new
    // bindings; the error text stays readable for fail().
    sqlite3_reset(m_insert);
    if (stepped != SQLITE_DONE)
        fail(tr("Cannot insert record %1 of %2").arg(record).arg(m_source));
    // The row id is read at once, since another insert on this connection would change it.
    if (m_entries)
        m_entries->add(sqlite3_last_insert_rowid(m_db), m_values);
}
