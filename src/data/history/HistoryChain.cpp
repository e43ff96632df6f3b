#include "HistoryChain.h"

#include "Connection.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QCryptographicHash>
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
    return Engine::quoteIdentifier(HistorySchema::historyTable(m_table));
}

QString HistoryChain::digest(const QString &previous, const HistoryEntry &entry)
{
    // Not the entry's number: an entry put in between shows as such, whatever number it took.
    const QStringList parts{previous,     entry.at,     entry.host,   entry.osUser, entry.dbRole,
                            entry.action, QString::number(entry.rowKey), entry.before, entry.after};
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString HistoryChain::selectList() const
{
    if (m_connection.database().driverName() == u"QPSQL")
        return QStringLiteral("id, to_char(at AT TIME ZONE 'UTC', %1), host, os_user, db_role, action, row_key, "
                              "before::text, after::text, hash")
            .arg(Engine::quoteName(postgresTimeFormat));
    return QStringLiteral("id, at, host, os_user, db_role, action, row_key, before, after, hash");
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

void HistoryChain::failWith(const QString &what, const QSqlQuery &query) const
{
    throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
}

void HistoryChain::seal()
{
    if (m_generation != m_connection.generation()) {
        m_unsealed.reset();
        m_seal.reset();
        m_generation = m_connection.generation();
    }
    const QString what = QStringLiteral("Cannot seal the history");
    if (!m_unsealed) {
        auto unsealed = std::make_unique<QSqlQuery>(m_connection.database());
        auto seal = std::make_unique<QSqlQuery>(m_connection.database());
        unsealed->setForwardOnly(true);
        // From the last sealed entry on (the walk back from the newest stops at the first
        // hash), or from after the given entry.
        if (!m_connection.prepare(*unsealed, QStringLiteral("SELECT %1 FROM %2 WHERE id >= coalesce(?, (SELECT id FROM "
                                                            "%2 WHERE hash IS NOT NULL ORDER BY id DESC LIMIT 1), 0) "
                                                            "ORDER BY id LIMIT %3")
                                                 .arg(selectList(), historyTable())
                                                 .arg(sealBatch + 1))
            || !m_connection.prepare(*seal, QStringLiteral("UPDATE %1 SET hash = ? WHERE id = ?").arg(historyTable())))
            throw DatabaseError(m_connection.failure(what, m_connection.database().lastError(), Connection::Statement::Write));
        m_unsealed = std::move(unsealed);
        m_seal = std::move(seal);
    }
    // In batches, so that a large import's entries need little memory.
    QVariant from(QMetaType::fromType<qint64>());
    QString previous;
    for (;;) {
        m_unsealed->bindValue(0, from);
        if (!m_connection.execute(*m_unsealed))
            failWith(what, *m_unsealed);
        QList<HistoryEntry> entries;
        while (m_unsealed->next())
            entries.append(entryOf(*m_unsealed));
        if (m_unsealed->lastError().isValid())
            failWith(what, *m_unsealed);
        m_unsealed->finish();
        for (HistoryEntry &entry : entries) {
            if (entry.hash.isEmpty()) {
                entry.hash = digest(previous, entry);
                m_seal->bindValue(0, entry.hash);
                m_seal->bindValue(1, entry.id);
                if (!m_connection.execute(*m_seal))
                    failWith(what, *m_seal);
            }
            previous = entry.hash;
        }
        if (entries.size() <= sealBatch)
            return;
        from = entries.last().id; // the last one again: it gives the hash to go on from
    }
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
    const bool sqlite = m_connection.database().driverName() != u"QPSQL";
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(selectList(), historyTable())))
        throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the history"), query.lastError()));

    Verdict verdict;
    QString previous;       // the hash of the entry before
    QString beforePrevious; // and of the one before that
    qint64 previousId = 0;
    qint64 lastId = 0;
    qint64 firstUnsealed = 0;
    while (query.next()) {
        const HistoryEntry entry = entryOf(query);
        ++verdict.entries;
        lastId = entry.id;
        if (entry.hash.isEmpty()) {
            if (!firstUnsealed)
                firstUnsealed = entry.id;
            ++verdict.unsealed;
            // Chained as its seal would be, so that the entries after it are judged on their own.
            beforePrevious = previous;
            previous = digest(previous, entry);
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
        if (entry.hash != digest(previous, entry)) {
            if (previousId && entry.hash == digest(beforePrevious, entry))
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
        previous = entry.hash;
        previousId = entry.id;
    }
    if (query.lastError().isValid())
        throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the history"), query.lastError()));

    if (sqlite) {
        // AUTOINCREMENT remembers the largest number given: entries removed from the end show there.
        QSqlQuery sequence(m_connection.database());
        sequence.setForwardOnly(true);
        if (!m_connection.execute(sequence, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = %1")
                                                .arg(Engine::quoteName(HistorySchema::historyTable(m_table)))))
            throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the history"), sequence.lastError()));
        if (sequence.next() && sequence.value(0).toLongLong() > lastId)
            verdict.problems << removed(lastId + 1, sequence.value(0).toLongLong()) + QStringLiteral(" from the end");
    }
    return verdict;
}
