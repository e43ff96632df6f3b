/*
 * Builds one SELECT over a table's history from the filter, binds its values and passes the rows
 * on one at a time as they are read. The columns and their decoding come from HistoryChain, so
 * both follow the same order.
 */
#include "HistoryQuery.h"

#include "Connection.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "HistoryTables.h"
#include "KaoqinError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The start of a local day as the history stores times: UTC text.
QString utcStartOf(QDate day)
{
    // At UTC+8, the day 2024-05-01 starts at "2024-04-30 16:00:00".
    return day.startOfDay().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

HistoryQuery::HistoryQuery(Connection &connection, QString table, QString nameField)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_nameField(std::move(nameField))
{
}

void HistoryQuery::forEach(const HistoryFilter &filter, const std::function<void(const HistoryEntry &)> &each) const
{
    const HistoryDialect &dialect = m_connection.engine().history();
    const QString name = Engine::quoteIdentifier(m_nameField);
    const QString key = Engine::quoteIdentifier(m_connection.engine().keyColumn());
    const QString at = dialect.utcTime(QStringLiteral("h.at"));
    const QString time = dialect.utcTimeParameter();
    // Placeholders are bound by position, so each condition must add its values to bound in the
    // order its question marks appear in the statement.
    QStringList where;
    QVariantList bound;
    if (!filter.name.isEmpty()) {
        where << QStringLiteral("(h.row_key IN (SELECT %1 FROM %2 WHERE %3 = ?) OR %4 = ? OR %5 = ?)")
                     .arg(key, Engine::quoteIdentifier(m_table), name, dialect.jsonText(QStringLiteral("h.before"), m_nameField),
                          dialect.jsonText(QStringLiteral("h.after"), m_nameField));
        // One value for each of the three places a name is looked for: the table's present rows,
        // the entry's old side and its new side. The last two still find a row that was since
        // deleted or renamed.
        bound << filter.name << filter.name << filter.name;
    }
    if (filter.from) {
        where << QStringLiteral("%1 >= %2").arg(at, time);
        bound << utcStartOf(*filter.from);
    }
    if (filter.to) {
        where << QStringLiteral("%1 < %2").arg(at, time);
        // The start of the following day, excluded: a last day of May 3 reads up to the start of
        // May 4, which takes in fractions of its last second.
        bound << utcStartOf(filter.to->addDays(1));
    }
    QSqlQuery query(m_connection.database());
    // Rows need not be kept once read, so a long history is not held in memory by the query.
    query.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 AS h %3 ORDER BY h.id DESC")
                            .arg(HistoryChain(m_connection, m_table).selectList(),
                                 Engine::quoteIdentifier(HistoryTables::historyTable(m_table)),
                                 where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND ")));
    if (!m_connection.prepare(query, sql))
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryQuery", "Cannot read the history"), query.lastError()));
    for (int i = 0; i < bound.size(); ++i)
        query.bindValue(i, bound.at(i));
    if (!m_connection.execute(query))
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryQuery", "Cannot read the history"), query.lastError()));
    while (query.next())
        each(HistoryChain::entryOf(query));
    // next() returns false at the end and on an error alike; only this tells them apart. By then,
    // entries may already have been passed to the caller.
    if (query.lastError().isValid())
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryQuery", "Cannot read the history"), query.lastError()));
}
