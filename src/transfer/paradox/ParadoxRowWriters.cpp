/*
 * Picks the row writer that suits the store's database connection and holds the fallback one,
 * which sends each row through a Qt prepared statement. The fallback prepares once when it is
 * built, then binds and executes per row in add(), so finish() has nothing left to write.
 */
#include "ParadoxRowWriters.h"

#include "AttendanceStore.h"
#include "Connection.h"
#include "ParadoxCopyWriter.h"
#include "ParadoxSqliteWriter.h"
#include "PostgresEngine.h"
#include "Engine.h"
#include "SqliteRowReader.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {

class InsertWriter : public ParadoxRowWriter
{
    // Messages are translated in the context of the base class, not of InsertWriter.
    Q_DECLARE_TR_FUNCTIONS(ParadoxRowWriter)

public:
    InsertWriter(AttendanceStore &store, const QString &source)
        : m_store(store)
        , m_source(source)
        , m_insert(store.database())
    {
        const QStringList placeholders(store.fields().size(), QStringLiteral("?"));
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(store.table(), store.columnList(), placeholders.join(QStringLiteral(", ")));
        if (!store.connection().prepare(m_insert, sql))
            store.fail(tr("Cannot prepare the insert"), m_insert.lastError());
    }

    void add(const QList<QVariant> &values, qint64 record) override
    {
        // Columns and placeholders follow the order of the store's fields, so values must hold one
        // entry per field in that same order.
        const FieldDefs &fields = m_store.fields();
        for (qsizetype i = 0; i < fields.size(); ++i)
            m_insert.bindValue(int(i), m_store.engine().toStorage(fields.at(i).kind, values.at(i)));
        if (!m_store.connection().execute(m_insert))
            m_store.fail(tr("Cannot insert record %1 of %2").arg(record).arg(m_source), m_insert.lastError());
    }

    void finish() override {}

private:
    AttendanceStore &m_store;
    QString m_source;
    QSqlQuery m_insert;
};

} // namespace

std::unique_ptr<ParadoxRowWriter> ParadoxRowWriters::create(AttendanceStore &store, const QString &source)
{
    // The specific engines are asked first; the Qt insert takes whatever connection neither of
    // them claims.
    if (PostgresEngine::handleOf(store.database()))
        return std::make_unique<ParadoxCopyWriter>(store, source);
    if (SqliteRowReader::canRead(store.database()))
        return std::make_unique<ParadoxSqliteWriter>(store, source);
    return std::make_unique<InsertWriter>(store, source);
}
