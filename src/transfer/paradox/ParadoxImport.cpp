/*
 * Moves Paradox records into the attendance table, or reads them through as a trial that only
 * collects problems. Both run() and survey() open the file first and pull records one by one
 * through ParadoxRows. In run() each record's values go on to a ParadoxRowWriter, whose history
 * entries share the recorder of one Transaction. The order there matters: the transaction begins
 * before the emptiness check, and the writer finishes before the commit. An exception on the way
 * unwinds through Transaction, which rolls back.
 */
#include "ParadoxImport.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "HistoryRecorder.h"
#include "KaoqinError.h"
#include "ParadoxFile.h"
#include "ParadoxRowWriter.h"
#include "ParadoxRows.h"
#include "RefusedInput.h"
#include "Engine.h"
#include "TextDecoder.h"
#include "TransferLog.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {

// The import's transaction, its statements within the connection's statement limit.
// Rolls back unless committed; not on a lost connection, whose server ends it itself.
class Transaction
{
    // Files the messages below under ParadoxImport's translation context, not one of this local
    // class.
    Q_DECLARE_TR_FUNCTIONS(ParadoxImport)

public:
    explicit Transaction(AttendanceStore &store)
        : m_store(store)
        , m_history(store.connection(), AttendanceTable::sqlTableName())
    {
        QSqlQuery begin(m_store.database());
        if (!m_store.connection().execute(begin, m_store.engine().beginWrites()))
            m_store.fail(tr("Cannot start a transaction"), begin.lastError());
        m_history.beginInTransaction(QStringLiteral("import"));
        m_history.recordInsertsInBulk(AttendanceTable::fields());
    }
    ~Transaction()
    {
        if (m_done || m_store.connection().isLost())
            return;
        QSqlQuery rollback(m_store.database());
        m_store.connection().execute(rollback, QStringLiteral("ROLLBACK"));
    }
    HistoryRecorder &history() { return m_history; }
    void commit()
    {
        // The history commits first, while the transaction is still open. If it or the COMMIT
        // below throws, m_done stays false and the destructor rolls back.
        m_history.commit(tr("Cannot commit the imported rows"));
        QSqlQuery commit(m_store.database());
        if (!m_store.connection().execute(commit, QStringLiteral("COMMIT")))
            throw DatabaseError(m_store.connection().failure(tr("Cannot commit the imported rows"), commit.lastError(),
                                                             Connection::Statement::Write));
        m_done = true;
    }

private:
    AttendanceStore &m_store;
    HistoryRecorder m_history;
    bool m_done = false;
};

// Records between two progress reports: a table of 10000 reports at 4096, at 8192 and, from the
// call after the loop, at 10000.
constexpr qint64 progressStep = 4096;

QString typeName(ParadoxType type)
{
    // With no default label, a compiler can warn when a new ParadoxType lacks a name here. A value
    // outside the enumerators falls through to the number: 0x07 gives "type 7".
    switch (type) {
    case ParadoxType::Alpha: return QStringLiteral("alpha");
    case ParadoxType::Date: return QStringLiteral("date");
    case ParadoxType::Short: return QStringLiteral("short");
    case ParadoxType::Long: return QStringLiteral("long");
    case ParadoxType::Currency: return QStringLiteral("currency");
    case ParadoxType::Number: return QStringLiteral("number");
    case ParadoxType::Logical: return QStringLiteral("logical");
    case ParadoxType::MemoBlob: return QStringLiteral("memo");
    case ParadoxType::Blob: return QStringLiteral("binary");
    case ParadoxType::FormattedMemoBlob: return QStringLiteral("formatted memo");
    case ParadoxType::Ole: return QStringLiteral("OLE");
    case ParadoxType::Graphic: return QStringLiteral("graphic");
    case ParadoxType::Time: return QStringLiteral("time");
    case ParadoxType::Timestamp: return QStringLiteral("timestamp");
    case ParadoxType::AutoIncrement: return QStringLiteral("autoincrement");
    case ParadoxType::Bcd: return QStringLiteral("BCD");
    case ParadoxType::Bytes: return QStringLiteral("bytes");
    }
    return QStringLiteral("type %1").arg(int(type));
}

} // namespace

ParadoxImport::ParadoxImport(Options options)
    : m_options(std::move(options))
{
}

qint64 ParadoxImport::run(const Progress &progress)
{
    TextDecoder decoder(m_options.encoding);
    // Opened before the store, so a damaged table fails without the database being touched.
    ParadoxFile file(m_options.path);
    ParadoxRows rows(file, decoder, AttendanceTable::dataSetName, AttendanceTable::fields());

    AttendanceStore store;
    if (store.isReadOnly())
        throw DatabaseError::readOnly(AttendanceTable::dataSetName);
    // Begun before isEmpty() so that the check and the inserts belong to one transaction; the
    // refusal below then ends it by rollback.
    Transaction transaction(store);
    if (!m_options.append && !store.isEmpty())
        throw RefusedInput(tr("The table %1 in %2 already holds rows; nothing was imported. "
                              "Give --append to add the records to them.")
                               .arg(AttendanceTable::tableName, store.description()));

    const auto writer = ParadoxRowWriter::create(store, m_options.path);
    writer->recordEntriesIn(transaction.history());
    QList<QVariant> values;
    qint64 written = 0;
    while (rows.next(values)) {
        // The number is the record's position in the file, from 1, valid until the next call of
        // rows.next().
        writer->add(values, file.recordNumber());
        // The increment stands first in the condition because the count must advance even when no
        // callback was given.
        if (++written % progressStep == 0 && progress)
            progress(written, file.recordCount());
    }
    writer->finish();
    transaction.commit();
    qCInfo(lcTransfer) << "imported" << written << "rows from" << m_options.path;
    // Reported only once the commit has succeeded; an empty table still gets this one call, with 0
    // of 0.
    if (progress)
        progress(written, file.recordCount());
    return written;
}

ParadoxImport::Survey ParadoxImport::survey(const Progress &progress)
{
    TextDecoder decoder(m_options.encoding);
    ParadoxFile file(m_options.path);
    Survey survey;
    survey.version = file.version();
    survey.keyed = file.isKeyed();
    for (const ParadoxField &field : file.fields()) {
        survey.fields << tr("%1 (%2, %3 bytes)")
                             .arg(ParadoxRows::shownName(field.name, decoder), typeName(field.type))
                             .arg(field.length);
    }

    // Stays empty if the constructor throws, and the loop below then steps through the bare file,
    // so that records are still counted though their values go unchecked.
    std::optional<ParadoxRows> rows;
    try {
        rows.emplace(file, decoder, AttendanceTable::dataSetName, AttendanceTable::fields());
        rows->reportProblemsTo([&](const QString &problem) { survey.problems << problem; });
    } catch (const DatabaseError &error) {
        // Only a DatabaseError becomes an entry in the survey; an exception of an unrelated type
        // leaves survey().
        survey.problems << error.message();
    }
    QList<QVariant> values;
    while (rows ? rows->next(values) : file.next()) {
        if (++survey.records % progressStep == 0 && progress)
            progress(survey.records, file.recordCount());
    }
    if (progress)
        progress(survey.records, file.recordCount());
    return survey;
}
