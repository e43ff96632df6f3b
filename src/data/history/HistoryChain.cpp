#include "HistoryChain.h"

#include "Connection.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "HistoryDigest.h"
#include "HistoryReaders.h"
#include "HistoryTables.h"
#include "KaoqinError.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

HistoryChain::HistoryChain(Connection &connection, QString table)
    : m_connection(connection)
    , m_table(std::move(table))
{
}

HistoryChain::~HistoryChain() = default;

QString HistoryChain::historyTable() const
{
    return Engine::quoteIdentifier(HistoryTables::historyTable(m_table));
}

QString HistoryChain::digest(const QString &previous, const HistoryEntry &entry)
{
    const QByteArray at = entry.at.toUtf8();
    const QByteArray host = entry.host.toUtf8();
    const QByteArray user = entry.osUser.toUtf8();
    const QByteArray role = entry.dbRole.toUtf8();
    const QByteArray action = entry.action.toUtf8();
    const QByteArray before = entry.before.toUtf8();
    const QByteArray after = entry.after.toUtf8();
    HistoryDigest digest;
    return QString::fromLatin1(
        digest.of(previous.toUtf8(), {entry.id, at, host, user, role, action, entry.rowKey, before, after, {}}));
}

QString HistoryChain::selectList() const
{
    return m_connection.engine().history().entryColumns();
}

HistoryEntry HistoryChain::entryOf(const QSqlQuery &query)
{
    HistoryEntry entry;
    entry.id = query.value(0).toLongLong();
    entry.at = query.value(1).toString();
    entry.host = query.value(2).toString();
    entry.osUser = query.value(3).toString();
    entry.dbRole = query.value(4).toString();
    entry.action = query.value(5).toString();
    entry.rowKey = query.value(6).toLongLong();
    entry.before = query.value(7).toString();
    entry.after = query.value(8).toString();
    entry.hash = query.value(9).toString();
    return entry;
}

HistoryRows &HistoryChain::rows()
{
    if (m_generation != m_connection.generation() || !m_rows) {
        m_rows.reset();
        m_rows = HistoryReaders::open(m_connection, HistoryTables::historyTable(m_table));
        m_generation = m_connection.generation();
    }
    return *m_rows;
}

// The newest sealed entry: the walk back from the newest stops at the first hash.
qint64 HistoryChain::lastSealed()
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT coalesce((SELECT id FROM %1 WHERE hash IS NOT NULL ORDER BY id "
                                                    "DESC LIMIT 1), 0)")
                                         .arg(historyTable()))
        || !query.next())
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryChain", "Cannot seal the history"), query.lastError(),
                                                 Connection::Statement::Write));
    return query.value(0).toLongLong();
}

void HistoryChain::seal()
{
    HistoryRows &reader = rows();
    HistoryDigest digest;
    QByteArray previous;
    qint64 from = lastSealed();
    // In batches, so that a large import's entries need little memory; each batch
    // starts again at the last entry of the one before, which gives the hash to go on from.
    for (;;) {
        QList<HistoryRows::Seal> seals;
        qint64 read = 0;
        qint64 last = from;
        reader.start(from);
        HistoryEntryBytes entry;
        while (read <= sealBatch && reader.next(entry)) {
            ++read;
            last = entry.id;
            if (entry.hash.isEmpty()) {
                previous = digest.of(previous, entry);
                seals.append({entry.id, previous});
            } else {
                previous = entry.hash.toByteArray();
            }
        }
        reader.finish();
        if (!seals.isEmpty())
            reader.seal(seals);
        if (read <= sealBatch)
            return;
        from = last;
    }
}
void HistoryChain::appendSealed(const QString &entries)
{
    seal();
    rows().append(entries);
    seal();
}

namespace {

QString removed(qint64 first, qint64 last)
{
    return first == last ? QStringLiteral("entry #%1 was removed").arg(first)
                         : QStringLiteral("entries #%1 to #%2 were removed").arg(first).arg(last);
}

} // namespace

HistoryChain::Verdict HistoryChain::verify()
{
    const bool sqlite = m_connection.engine().history().scheme() == HistoryDialect::Scheme::SealedByDesk;
    // The entries and the head as of one moment, whatever is written meanwhile.
    QSqlQuery transaction(m_connection.database());
    if (!sqlite && !m_connection.execute(transaction, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryChain", "Cannot read the history"), transaction.lastError()));
    try {
        Verdict verdict = verifyEntries(sqlite);
        if (!sqlite)
            verifyHead(verdict);
        if (!sqlite)
            m_connection.execute(transaction, QStringLiteral("COMMIT"));
        return verdict;
    } catch (const DatabaseError &) {
        if (!sqlite && !m_connection.isLost())
            m_connection.execute(transaction, QStringLiteral("ROLLBACK"));
        throw;
    }
}

// PostgreSQL's head names the newest entry and its hash: entries removed from the end, or
// a history written past its head, show there.
void HistoryChain::verifyHead(Verdict &verdict)
{
    QSqlQuery head(m_connection.database());
    head.setForwardOnly(true);
    const QString table = Engine::quoteIdentifier(HistoryTables::headTable(m_table));
    if (!m_connection.execute(head, QStringLiteral("SELECT to_regclass(%1) IS NOT NULL").arg(Engine::quoteName(table)))
        || !head.next())
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryChain", "Cannot read the history"), head.lastError()));
    if (!head.value(0).toBool())
        return; // a history from before the head: upgrade adds it
    if (!m_connection.execute(head, QStringLiteral("SELECT id, hash FROM %1").arg(table)))
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryChain", "Cannot read the history"), head.lastError()));
    if (!head.next()) {
        verdict.problems << QStringLiteral("the head of the history (%1) is empty").arg(HistoryTables::headTable(m_table));
        return;
    }
    const qint64 id = head.value(0).toLongLong();
    const QByteArray hash = head.value(1).toString().toUtf8();
    if (id > verdict.lastId)
        verdict.problems << removed(verdict.lastId + 1, id) + QStringLiteral(" from the end");
    else if (id < verdict.lastId)
        verdict.problems << QStringLiteral("entries after #%1, the newest one kaoqin wrote, were put in afterwards").arg(id);
    else if (hash != verdict.lastHash)
        verdict.problems << QStringLiteral("entry #%1, or one just before it, was changed or removed afterwards").arg(id);
}

HistoryChain::Verdict HistoryChain::verifyEntries(bool sqlite)
{
    HistoryRows &reader = rows();
    reader.start(0);

    Verdict verdict;
    HistoryDigest digest;
    QByteArray previous;       // the hash of the entry before
    QByteArray beforePrevious; // and of the one before that
    qint64 previousId = 0;
    qint64 firstUnsealed = 0;
    HistoryEntryBytes entry;
    while (reader.next(entry)) {
        ++verdict.entries;
        if (entry.hash.isEmpty()) {
            if (!firstUnsealed)
                firstUnsealed = entry.id;
            ++verdict.unsealed;
            // Chained as its seal would be, so that the entries after it are judged on their own.
            beforePrevious = previous;
            previous = digest.of(previous, entry);
            previousId = entry.id;
            continue;
        }
        if (firstUnsealed) {
            // Sealing goes in order: a gap in the seals was made afterwards.
            verdict.problems << QStringLiteral("entry #%1 has no hash, but later entries have: it was put in or "
                                               "changed afterwards")
                                    .arg(firstUnsealed);
            firstUnsealed = 0;
            verdict.unsealed = 0;
        }
        if (entry.hash != digest.of(previous, entry)) {
            if (previousId && entry.hash == digest.of(beforePrevious, entry))
                verdict.problems << QStringLiteral("entry #%1 was put in afterwards").arg(previousId);
            else if (sqlite && entry.id != previousId + 1)
                verdict.problems << removed(previousId + 1, entry.id - 1);
            else if (sqlite)
                verdict.problems << QStringLiteral("entry #%1 was changed afterwards").arg(entry.id);
            else
                verdict.problems << QStringLiteral("entry #%1, or one just before it, was changed or removed afterwards")
                                        .arg(entry.id);
        }
        beforePrevious = previous;
        previous = entry.hash.toByteArray();
        previousId = entry.id;
    }
    reader.finish();
    verdict.lastId = previousId;
    verdict.lastHash = previous;
    const qint64 lastId = previousId;

    if (sqlite) {
        // AUTOINCREMENT remembers the largest number given: entries removed from the end show there.
        QSqlQuery sequence(m_connection.database());
        sequence.setForwardOnly(true);
        if (!m_connection.execute(sequence, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = %1")
                                                .arg(Engine::quoteName(HistoryTables::historyTable(m_table)))))
            throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryChain", "Cannot read the history"), sequence.lastError()));
        if (sequence.next() && sequence.value(0).toLongLong() > lastId)
            verdict.problems << removed(lastId + 1, sequence.value(0).toLongLong()) + QStringLiteral(" from the end");
    }
    return verdict;
}
