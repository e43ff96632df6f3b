#include "RowWindow.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "SqlDialect.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {
// Tables this small are counted exactly at once; a count costs well under a millisecond.
constexpr qint64 exactCountThreshold = 20'000;
} // namespace

RowWindow::RowWindow(Connection &connection, QString table, QStringList columns, int pageSize, int maxPages)
    : m_connection(connection)
    , m_table(SqlDialect::quoteIdentifier(table))
    , m_columns(std::move(columns))
    , m_pageSize(pageSize)
    , m_maxPages(maxPages)
{
    QStringList select{SqlDialect::quoteIdentifier(m_connection.dialect().keyColumn())};
    for (const QString &column : m_columns)
        select << SqlDialect::quoteIdentifier(column);
    m_selectList = select.join(QStringLiteral(", "));
}

void RowWindow::failRead(const QSqlQuery &query)
{
    throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the table"), query.lastError()));
}

std::optional<qint64> RowWindow::scalar(const QString &sql, const QVariant &bound)
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    query.prepare(sql);
    if (bound.isValid())
        query.addBindValue(bound);
    if (!query.exec() || !query.next())
        failRead(query);
    if (query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

void RowWindow::resetEstimated()
{
    clearCache();
    const QString key = SqlDialect::quoteIdentifier(m_connection.dialect().keyColumn());
    // Each of min() and max() alone is answered from one end of the key's b-tree.
    const auto low = scalar(QStringLiteral("SELECT min(%1) FROM %2").arg(key, m_table));
    if (!low) {
        m_count = 0;
        m_countExact = true;
        m_maxKey.reset();
        return;
    }
    const auto high = scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(key, m_table));
    m_maxKey = high;
    m_count = *high - *low + 1;
    m_countExact = m_count == 1;
    if (m_count <= exactCountThreshold)
        countExactly();
}

bool RowWindow::countExactly()
{
    const QString key = SqlDialect::quoteIdentifier(m_connection.dialect().keyColumn());
    const qint64 counted = scalar(QStringLiteral("SELECT count(*) FROM %1").arg(m_table)).value_or(0);
    m_maxKey = scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(key, m_table));
    const bool changed = counted != m_count;
    m_count = counted;
    m_countExact = true;
    if (changed)
        clearCache();
    return changed;
}

std::optional<StoredRow> RowWindow::row(qint64 pos)
{
    if (pos < 0 || pos >= m_count)
        return std::nullopt;
    const Page &found = page(pos / m_pageSize);
    const qint64 offset = pos % m_pageSize;
    if (offset >= found.rows.size())
        return std::nullopt;
    return found.rows[offset];
}

RowWindow::Page &RowWindow::page(qint64 index)
{
    auto it = m_pages.find(index);
    if (it != m_pages.end()) {
        touch(it->second, index);
        return it->second;
    }
    remember(index, loadPage(index));
    return m_pages.at(index);
}

QList<StoredRow> RowWindow::loadPage(qint64 index)
{
    const qint64 start = index * m_pageSize;
    const qint64 limit = std::min<qint64>(m_pageSize, m_count - start);

    // From a neighbouring page by key: reads only the page's own rows.
    if (auto before = m_pages.find(index - 1);
        before != m_pages.end() && before->second.rows.size() == m_pageSize) {
        return query(QStringLiteral("WHERE %1 > ?"), QStringLiteral("ASC"), limit, 0,
                     before->second.rows.last().key);
    }
    if (auto after = m_pages.find(index + 1); after != m_pages.end() && !after->second.rows.isEmpty()) {
        auto rows = query(QStringLiteral("WHERE %1 < ?"), QStringLiteral("DESC"), m_pageSize, 0,
                          after->second.rows.first().key);
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
    // Otherwise by offset from the nearer end of the table.
    const qint64 fromEnd = m_count - (start + limit);
    if (start <= fromEnd)
        return query(QString(), QStringLiteral("ASC"), limit, start, {});
    auto rows = query(QString(), QStringLiteral("DESC"), limit, fromEnd, {});
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<StoredRow> RowWindow::query(const QString &where, const QString &order, qint64 limit, qint64 offset,
                                  const QVariant &bound)
{
    const QString key = SqlDialect::quoteIdentifier(m_connection.dialect().keyColumn());
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY %4 %5 LIMIT ? OFFSET ?")
                      .arg(m_selectList, m_table, where.isEmpty() ? QString() : where.arg(key), key, order));
    if (bound.isValid())
        query.addBindValue(bound);
    query.addBindValue(limit);
    query.addBindValue(offset);
    if (!query.exec())
        failRead(query);
    QList<StoredRow> rows;
    rows.reserve(limit);
    while (query.next()) {
        StoredRow row;
        row.key = query.value(0).toLongLong();
        row.values.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            row.values.append(query.value(i + 1));
        rows.append(std::move(row));
    }
    // A page that cannot be read ends the rows early: never take them for all there are.
    if (query.lastError().isValid())
        failRead(query);
    return rows;
}

std::optional<StoredRow> RowWindow::fetch(qint64 key)
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                      .arg(m_selectList, m_table, SqlDialect::quoteIdentifier(m_connection.dialect().keyColumn())));
    query.addBindValue(key);
    if (!query.exec())
        failRead(query);
    if (!query.next()) {
        if (query.lastError().isValid())
            failRead(query);
        return std::nullopt;
    }
    StoredRow row;
    row.key = query.value(0).toLongLong();
    for (int i = 0; i < m_columns.size(); ++i)
        row.values.append(query.value(i + 1));
    return row;
}

qint64 RowWindow::positionOfKey(qint64 key)
{
    return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 < ?")
                      .arg(m_table, SqlDialect::quoteIdentifier(m_connection.dialect().keyColumn())),
                  key)
        .value_or(0);
}

RowWindow::Placement RowWindow::appended(const StoredRow &row)
{
    const QString key = SqlDialect::quoteIdentifier(m_connection.dialect().keyColumn());
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT count(*) FILTER (WHERE %1 < ?), count(*) FILTER (WHERE %1 > ?), max(%1) "
                                 "FROM %2 %3")
                      .arg(key, m_table, m_maxKey ? QStringLiteral("WHERE %1 > ?").arg(key) : QString()));
    query.addBindValue(row.key);
    query.addBindValue(row.key);
    if (m_maxKey)
        query.addBindValue(*m_maxKey);
    if (!query.exec() || !query.next())
        failRead(query);
    const qint64 before = query.value(0).toLongLong();
    const qint64 after = query.value(1).toLongLong();
    m_maxKey = std::max(row.key, query.value(2).isNull() ? row.key : query.value(2).toLongLong());

    const qint64 pos = m_count + before;
    m_count += before + 1 + after;
    if (before > 0 || after > 0) {
        clearCache();
        return {pos, true};
    }
    const qint64 index = pos / m_pageSize;
    auto it = m_pages.find(index);
    if (it != m_pages.end()) {
        if (it->second.rows.size() == pos % m_pageSize)
            it->second.rows.append(row);
        else
            clearCache();
    }
    return {pos, false};
}

void RowWindow::removed(qint64 pos)
{
    Q_UNUSED(pos)
    --m_count;
    clearCache();
}

void RowWindow::updated(qint64 pos, const StoredRow &row)
{
    auto it = m_pages.find(pos / m_pageSize);
    if (it != m_pages.end() && pos % m_pageSize < it->second.rows.size())
        it->second.rows[pos % m_pageSize] = row;
}

void RowWindow::clearCache()
{
    m_pages.clear();
    m_lru.clear();
}

void RowWindow::remember(qint64 index, QList<StoredRow> rows)
{
    m_lru.push_front(index);
    m_pages.emplace(index, Page{std::move(rows), m_lru.begin()});
    while (int(m_pages.size()) > m_maxPages) {
        m_pages.erase(m_lru.back());
        m_lru.pop_back();
    }
}

void RowWindow::touch(Page &page, qint64 index)
{
    m_lru.erase(page.lru);
    m_lru.push_front(index);
    page.lru = m_lru.begin();
}
