/*
 * Imports a Paradox table by inserting its records one by one with a prepared statement, inside a
 * single transaction that also covers the history recorder. Source file and fields are checked
 * before the database is opened, and the target is checked before the first insert. An exception
 * at any point leaves through the Transaction guard, which rolls everything back.
 */
#include "ParadoxImport.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "HistoryRecorder.h"
#include "KaoqinError.h"
#include "ParadoxFile.h"
#include "ParadoxRows.h"
#include "RefusedInput.h"
#include "SqlDialect.h"
#include "TextDecoder.h"
#include "TransferLog.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Rolls back the transaction unless it was committed.
class Transaction
{
public:
    explicit Transaction(AttendanceStore &store)
        : m_store(store)
        , m_history(store.connection(), AttendanceTable::sqlTableName())
    {
        // The recorder starts only once the transaction is open, since it works inside it.
        if (!m_store.database().transaction())
            m_store.fail(QStringLiteral("Cannot start a transaction"), m_store.database().lastError());
        m_history.beginInTransaction(QStringLiteral("import"));
    }
    ~Transaction()
    {
        if (!m_done)
            m_store.database().rollback();
    }
    void commit()
    {
        // The history is finished before the database commits, so that both become permanent
        // together. m_done is set last: if either step throws, the destructor still rolls back.
        m_history.commit(QStringLiteral("Cannot commit the imported rows"));
        if (!m_store.database().commit())
            m_store.fail(QStringLiteral("Cannot commit the imported rows"), m_store.database().lastError());
        m_done = true;
    }

private:
    AttendanceStore &m_store;
    HistoryRecorder m_history;
    bool m_done = false;
};

constexpr qint64 progressStep = 4096;

} // namespace

ParadoxImport::ParadoxImport(Options options)
    : m_options(std::move(options))
{
}

qint64 ParadoxImport::run(const Progress &progress)
{
    // The rows keep references to the decoder and the file, so these are declared first and
    // destroyed last.
    TextDecoder decoder(m_options.encoding);
    ParadoxFile file(m_options.path);
    ParadoxRows rows(file, decoder, AttendanceTable::dataSetName, AttendanceTable::fields());

    AttendanceStore store;
    if (store.isReadOnly())
        throw DatabaseError::readOnly(AttendanceTable::dataSetName);
    Transaction transaction(store);
    if (!m_options.append && !store.isEmpty())
        throw RefusedInput(QStringLiteral("The table %1 in %2 already holds rows; nothing was imported. "
                                          "Give --append to add the records to them.")
                               .arg(AttendanceTable::tableName, store.description()));

    const FieldDefs &fields = store.fields();
    QStringList placeholders(fields.size(), QStringLiteral("?"));
    QSqlQuery insert(store.database());
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(store.table(), store.columnList(), placeholders.join(QStringLiteral(", ")))))
        store.fail(QStringLiteral("Cannot prepare the insert"), insert.lastError());

    const SqlDialect &dialect = store.dialect();
    QList<QVariant> values;
    qint64 written = 0;
    while (rows.next(values)) {
        // Values are matched by position: rows follows AttendanceTable::fields() and the statement
        // follows the store's fields, so both must list the same fields in the same order.
        for (qsizetype i = 0; i < fields.size(); ++i)
            insert.bindValue(int(i), dialect.toStorage(fields.at(i).kind, values.at(i)));
        if (!insert.exec())
            store.fail(QStringLiteral("Cannot insert record %1 of %2").arg(file.recordNumber()).arg(m_options.path),
                       insert.lastError());
        // The count comes first in the condition so that it goes up for every row, even without a
        // progress callback. Reports come at rows 4096, 8192 and so on.
        if (++written % progressStep == 0 && progress)
            progress(written, file.recordCount());
    }
    transaction.commit();
    qCInfo(lcTransfer) << "imported" << written << "rows from" << m_options.path;
    // The last report follows the commit, so it also covers a final part of fewer than 4096 rows
    // and announces only rows that are kept.
    if (progress)
        progress(written, file.recordCount());
    return written;
}
