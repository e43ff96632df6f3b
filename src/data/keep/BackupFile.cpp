/*
 * Decides whether a file can serve as a backup and sums up what it holds. inspect() goes from the
 * cheap header check to the contents, while SqliteIntegrity looks at the same file. The contents
 * are checked from the outside in: the table, its fields, the history table, then the chain. Every
 * refusal is thrown as a BackupError, and damage takes precedence over other reasons found in the
 * contents.
 */
#include "BackupFile.h"

#include "Connection.h"
#include "HistoryChain.h"
#include "HistorySchema.h"
#include "Engine.h"
#include "SqliteFile.h"
#include "SqliteIntegrity.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

namespace {

// The length of the header that starts every SQLite database file.
constexpr qsizetype headerSize = 100;

QVariant scalar(Connection &connection, const QString &sql)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!connection.execute(query, sql) || !query.next())
        throw BackupError(query.lastError().text());
    return query.value(0);
}

} // namespace

BackupFile::BackupFile(QString path, QString table, FieldDefs fields)
    : m_path(std::move(path))
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}

void BackupFile::refuse(const QString &reason) const
{
    throw BackupError(tr("%1 cannot be used as a backup: %2").arg(m_path, reason));
}

// SQLite opens a file cut short without complaint and fails only on the pages it lacks.
void BackupFile::checkHeader() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw BackupError(tr("Cannot read %1: %2").arg(m_path, file.errorString()));
    const QByteArray header = file.read(headerSize);
    // The 16 bytes compared include the string's closing zero byte, which is part of SQLite's
    // magic.
    if (header.size() < headerSize || header.left(16) != QByteArray("SQLite format 3", 16))
        refuse(tr("it is not a SQLite database"));
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    // The two-byte field cannot hold 65536, so SQLite stores that page size as 1.
    const quint32 pageSize = qFromBigEndian<quint16>(bytes + 16) == 1 ? 65536 : qFromBigEndian<quint16>(bytes + 16);
    const quint32 pages = qFromBigEndian<quint32>(bytes + 28);
    // The page count counts only if the change counter at 24 equals the one noted at 92 when the
    // count was written. Otherwise the count may be stale, and the size is not judged here.
    const bool pagesValid = qFromBigEndian<quint32>(bytes + 24) == qFromBigEndian<quint32>(bytes + 92);
    const qint64 expected = qint64(pageSize) * pages;
    // With pages of 4096 bytes and a count of 10, 40960 bytes are expected and a file of 36864 is
    // refused. A longer file passes. The product is taken in 64 bits, as 32 would overflow for
    // large databases.
    if (pagesValid && pages > 0 && file.size() < expected)
        refuse(tr("it is cut short: it holds %1 of its %2 bytes").arg(file.size()).arg(expected));
}

void BackupFile::refuseIfDamaged(SqliteIntegrity &integrity) const
{
    if (const QStringList damage = integrity.damage(); !damage.isEmpty())
        refuse(tr("it is damaged (SQLite's integrity check): %1").arg(damage.join(QStringLiteral("; "))));
}

BackupSummary BackupFile::inspect(Checks checks) const
{
    checkHeader();
    // The history is checked meanwhile; a damaged file is refused for its damage, whatever
    // the history's check made of it.
    SqliteIntegrity integrity(m_path);
    BackupSummary summary;
    try {
        const auto connection = SqliteFile::open(m_path, SqliteFile::Mode::ReadOnly);
        summary = inspectContents(*connection, checks);
    } catch (const BackupError &) {
        // BackupError must be caught before its base KaoqinError: its text already gives the
        // reason and goes on unchanged, unless the file turns out to be damaged.
        refuseIfDamaged(integrity);
        throw;
    } catch (const KaoqinError &error) {
        refuseIfDamaged(integrity);
        // Other errors, such as a failed query, do not count as a refusal yet, so they are turned
        // into one that names the file.
        refuse(error.message());
    }
    // Contents that read well do not prove the file whole: damage may lie in pages that no query
    // touched, such as those of an index.
    refuseIfDamaged(integrity);
    return summary;
}

BackupSummary BackupFile::inspectContents(Connection &connection, Checks checks) const
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    const auto description = connection.engine().describe(connection, m_table);
    if (!description)
        refuse(tr("it holds no table %1").arg(m_table));
    for (const FieldDef &field : m_fields) {
        // Fields are matched by name only; their types are not compared, and further columns are
        // accepted.
        const bool found = std::any_of(description->columns.cbegin(), description->columns.cend(),
                                       [&](const StoredColumn &column) { return column.name == field.name; });
        if (!found)
            refuse(tr("its table %1 has no field '%2'").arg(m_table, field.name));
    }
    const QString history = HistorySchema::historyTable(m_table);
    // Asked before the history is read, so that a file without one is refused in these words and
    // not with a failed query.
    if (scalar(connection, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = %1")
                                .arg(Engine::quoteName(history)))
            .toLongLong()
        == 0)
        refuse(tr("it holds no history of %1 (the table %2)").arg(m_table, history));
    if (checks == Checks::Complete) {
        const QStringList missing = HistorySchema(connection, m_table, m_fields).missing();
        if (!missing.isEmpty())
            refuse(tr("its history is not complete: %1").arg(missing.join(QStringLiteral("; "))));
    }
    const HistoryChain::Verdict verdict = HistoryChain(connection, m_table).verify();
    if (!verdict.problems.isEmpty())
        refuse(tr("its history was changed afterwards: %1").arg(verdict.problems.join(QStringLiteral("; "))));

    BackupSummary summary;
    // For a backup just written this is still the hidden part's path; Backup::writeTo() replaces
    // it after the rename.
    summary.path = m_path;
    summary.rows = scalar(connection, QStringLiteral("SELECT count(*) FROM %1").arg(Engine::quoteIdentifier(m_table)))
                       .toLongLong();
    summary.entries = verdict.entries;
    if (!connection.execute(query, QStringLiteral("SELECT id, hash FROM %1 ORDER BY id DESC LIMIT 1")
                                         .arg(Engine::quoteIdentifier(history))))
        refuse(query.lastError().databaseText());
    // Without entries headEntry stays 0 and headHash empty, which BackupWitness::compare() takes
    // as a backup that any history continues.
    if (query.next()) {
        summary.headEntry = query.value(0).toLongLong();
        summary.headHash = query.value(1).toString();
    }
    return summary;
}
