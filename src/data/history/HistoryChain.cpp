/*
 * Extends a table's history as a chain of hashes and checks that chain afterwards. Sealing starts
 * at the newest entry that has a hash and carries that hash forward through the entries after it,
 * while checking walks the whole history and then compares its end with what the store itself
 * remembers of the newest entry. Both go through one cached reader, which rows() replaces when the
 * connection's generation changes, so a read has to be finished before the next use of the
 * connection. seal() and appendSealed() begin no transaction themselves; verify() opens one on
 * PostgreSQL and ends it on success and on a DatabaseError alike.
 */
#include "HistoryChain.h"

#include "ChainWalk.h"
#include "Connection.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "HistoryDigest.h"
#include "HistoryReaders.h"
#include "HistoryTables.h"
#include "ReadAheadRows.h"
#include "KaoqinError.h"

#include "DataLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>
#include <optional>

namespace {

// Translated at each call, so the text follows the translator installed at that moment.
QString readFailure()
{
    return QCoreApplication::translate("HistoryChain", "Cannot read the history");
}

} // namespace

HistoryChain::HistoryChain(Connection &connection, QString table)
    : m_connection(connection)
    , m_table(std::move(table))
{
}

HistoryChain::~HistoryChain() = default;

// Quoted for use inside SQL text. HistoryReaders::open() and the lookup in sqlite_sequence start
// from the plain name instead.
QString HistoryChain::historyTable() const
{
    return Engine::quoteIdentifier(HistoryTables::historyTable(m_table));
}

// Hashes an entry held as strings through the same HistoryDigest that seal() uses on raw bytes, so
// the fields must stand in the same order. The local byte arrays have to live until the digest is
// computed, as the entry passed on only refers to them. The entry's own hash is left empty, and so
// is a reverts of 0: an entry that undid #7 contributes "7", one that undid nothing contributes no
// text rather than "0".
QString HistoryChain::digest(const QString &previous, const HistoryEntry &entry)
{
    const QByteArray at = entry.at.toUtf8();
    const QByteArray host = entry.host.toUtf8();
    const QByteArray user = entry.osUser.toUtf8();
    const QByteArray role = entry.dbRole.toUtf8();
    const QByteArray action = entry.action.toUtf8();
    const QByteArray before = entry.before.toUtf8();
    const QByteArray after = entry.after.toUtf8();
    const QByteArray reverts = QByteArray::number(entry.reverts);
    HistoryDigest digest;
    return QString::fromLatin1(digest.of(previous.toUtf8(), {entry.id, at, host, user, role, action, entry.rowKey, before,
                                                             after, {}, entry.reverts ? QByteArrayView(reverts) : QByteArrayView()}));
}

QString HistoryChain::selectList() const
{
    return m_connection.engine().history().entryColumns(HistoryTables::keepsReverts(m_connection, m_table));
}

// Reads by position, so the query must select exactly the columns of selectList() in their order.
// A NULL in the last column becomes 0, which digest() takes as no revert.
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
    entry.reverts = query.value(10).toLongLong();
    return entry;
}

// The reference holds only until a later call finds a new connection generation, so it should not
// be kept across a reconnect. The generation is noted after the reader has opened: if opening
// throws, m_rows stays empty and the next call tries again.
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
    // The coalesce makes the query answer one row even for an empty or wholly unsealed history, so
    // a missing row is a failure and 0 means to start from the beginning.
    if (!m_connection.execute(query, QStringLiteral("SELECT coalesce((SELECT id FROM %1 WHERE hash IS NOT NULL ORDER BY id "
                                                    "DESC LIMIT 1), 0)")
                                         .arg(historyTable()))
        || !query.next())
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryChain", "Cannot seal the history"), query.lastError(),
                                                 Connection::Statement::Write));
    return query.value(0).toLongLong();
}

// Entries below the newest sealed one are not visited. With nothing sealed yet, the first hash is
// computed from an empty previous one.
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
        reader.start(from, HistoryRows::toEnd);
        HistoryEntryBytes entry;
        // Reads one entry more than sealBatch, because the first is normally the sealed one that
        // only supplies its hash. With a batch of 2 and #5 sealed, the first round reads #5, #6
        // and #7 and seals two; the next reads #7 and #8, and its count of 2 shows that the end
        // was reached.
        while (read <= sealBatch && reader.next(entry)) {
            ++read;
            last = entry.id;
            if (entry.hash.isEmpty()) {
                previous = digest.of(previous, entry);
                seals.append({entry.id, previous});
            } else {
                // A copy, as the entry is overwritten by the next read while the hash is still
                // needed.
                previous = entry.hash.toByteArray();
            }
        }
        // The read ends before the same reader writes the hashes. They must be stored before the
        // next round, which reads the last of them back.
        reader.finish();
        if (!seals.isEmpty())
            reader.seal(seals);
        if (read <= sealBatch)
            return;
        from = last;
    }
}
// Whatever is still unsealed is sealed first, so that the chain is complete up to the point where
// the new entries join it; the second call then continues from there.
void HistoryChain::appendSealed(const QString &entries)
{
    seal();
    rows().append(entries);
    seal();
}

HistoryChain::Verdict HistoryChain::verify()
{
    // The scheme decides the transaction, whether a gap in the numbers counts as a removal, and
    // which record of the newest entry the walk is compared with.
    const bool sqlite = m_connection.engine().history().scheme() == HistoryDialect::Scheme::SealedByDesk;
    // The entries and the head as of one moment, whatever is written meanwhile.
    QSqlQuery transaction(m_connection.database());
    if (!sqlite && !m_connection.execute(transaction, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        throw DatabaseError(m_connection.failure(readFailure(), transaction.lastError()));
    try {
        QElapsedTimer timer;
        timer.start();
        const ChainWalk walk = walkEntries(sqlite);
        qCInfo(lcData).noquote() << "Checked the chain of" << walk.entries() << "entries of" << m_table << "in"
                                 << timer.elapsed() << "ms";
        Verdict verdict;
        verdict.problems = walk.problems();
        verdict.entries = walk.entries();
        verdict.unsealed = walk.unsealed();
        verdict.lastId = walk.lastId();
        verdict.lastHash = walk.lastHash();
        if (sqlite)
            verifySequence(verdict);
        else
            verifyHead(verdict);
        // The transaction is read-only, so this merely releases the snapshot.
        if (!sqlite)
            m_connection.execute(transaction, QStringLiteral("COMMIT"));
        return verdict;
    } catch (const DatabaseError &) {
        // A lost connection has no transaction left to roll back. The rethrow keeps the original
        // error for the caller.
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
    // to_regclass answers NULL for a missing table, where selecting from it would raise an error
    // and abort the transaction. It takes the name as text, hence an identifier quoted once more
    // as a literal.
    if (!m_connection.execute(head, QStringLiteral("SELECT to_regclass(%1) IS NOT NULL").arg(Engine::quoteName(table)))
        || !head.next())
        throw DatabaseError(m_connection.failure(readFailure(), head.lastError()));
    if (!head.value(0).toBool())
        return; // a history from before the head: upgrade adds it
    if (!m_connection.execute(head, QStringLiteral("SELECT id, hash FROM %1").arg(table)))
        throw DatabaseError(m_connection.failure(readFailure(), head.lastError()));
    if (!head.next()) {
        verdict.problems << QStringLiteral("the head of the history (%1) is empty").arg(HistoryTables::headTable(m_table));
        return;
    }
    const qint64 id = head.value(0).toLongLong();
    const QByteArray hash = head.value(1).toString().toUtf8();
    // The numbers are compared before the hashes, which can only be matched for the same entry. If
    // the walk ended at #10, a head at #13 reports 11 to 13 as removed, and a head at #8 reports
    // entries put in after it.
    if (id > verdict.lastId)
        verdict.problems << ChainWalk::removed(verdict.lastId + 1, id) + QStringLiteral(" from the end");
    else if (id < verdict.lastId)
        verdict.problems << QStringLiteral("entries after #%1, the newest one kaoqin wrote, were put in afterwards").arg(id);
    else if (hash != verdict.lastHash)
        verdict.problems << QStringLiteral("entry #%1, or one just before it, was changed or removed afterwards").arg(id);
}

// AUTOINCREMENT remembers the largest number given: entries removed from the end show there.
void HistoryChain::verifySequence(Verdict &verdict)
{
    QSqlQuery sequence(m_connection.database());
    sequence.setForwardOnly(true);
    if (!m_connection.execute(sequence, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = %1")
                                            .arg(Engine::quoteName(HistoryTables::historyTable(m_table)))))
        throw DatabaseError(m_connection.failure(readFailure(), sequence.lastError()));
    // SQLite adds a table's row here with its first insert, so no row means nothing to compare. A
    // remembered 120 with #117 as the last entry found reports 118 to 120.
    if (sequence.next() && sequence.value(0).toLongLong() > verdict.lastId)
        verdict.problems << ChainWalk::removed(verdict.lastId + 1, sequence.value(0).toLongLong()) + QStringLiteral(" from the end");
}

// In the order stored, which is the order of the numbers but where rows were moved or
// written into room that others left; there the walk starts again, by number.
ChainWalk HistoryChain::walkEntries(bool sqlite)
{
    // The reading on a thread of its own where it may, beside the hashing here.
    std::optional<ReadAheadRows> readAhead;
    // readAhead is declared outside this expression so that it outlives the reference to it, and
    // it is destroyed on every way out, exceptions included.
    HistoryRows &reader = rows().readsOnAnyThread() ? readAhead.emplace(rows()) : rows();
    HistoryDigest digest;
    HistoryEntryBytes entry;
    ChainWalk walk(sqlite);
    qint64 previous = std::numeric_limits<qint64>::min();
    reader.startAsStored(HistoryRows::toStart, HistoryRows::toEnd);
    while (reader.next(entry)) {
        // Stored as 1, 2, 5, 3, the walk stops at #3 and begins anew as 1, 2, 3, 5. The old
        // ChainWalk is dropped whole, since its counts, hashes and problems came from the wrong
        // order. Numbers then rise strictly, so this does not happen twice.
        if (entry.id <= previous) {
            qCInfo(lcData).noquote() << QStringLiteral("The history of %1 is not stored in the order of its numbers "
                                                       "(entry #%2 after #%3): read again in that order")
                                            .arg(m_table)
                                            .arg(entry.id)
                                            .arg(previous);
            walk = ChainWalk(sqlite);
            previous = std::numeric_limits<qint64>::min();
            reader.start(HistoryRows::toStart, HistoryRows::toEnd);
            continue;
        }
        previous = entry.id;
        walk.take(entry, digest);
    }
    // Ends the reading before verify() runs its next statement on the connection.
    reader.finish();
    return walk;
}
