#include "RowWindow.h"

#include <algorithm>

RowWindow::RowWindow(StoredTable &stored, int pageSize, int maxPages)
    : m_stored(stored)
    , m_pageSize(pageSize)
    , m_counter(stored)
    , m_pages(maxPages)
{
}

void RowWindow::open()
{
    clearCache();
    m_countChanged = false;
    auto head = m_stored.head(m_pageSize);
    m_counter.open(head, m_pageSize);
    if (head.minKey)
        m_pages.put(0, std::move(head.rows));
}

bool RowWindow::countExactly()
{
    const bool changed = m_counter.countExactly();
    if (changed)
        clearCache();
    return changed;
}

void RowWindow::finishCount()
{
    if (!m_counter.isExact() && countExactly())
        m_countChanged = true;
}

void RowWindow::settleCount(const StoredTable::Count &counted, quint64 generation)
{
    if (m_counter.settle(counted, generation)) {
        clearCache();
        m_countChanged = true;
    }
}

std::optional<StoredRow> RowWindow::row(qint64 pos, bool mayFinishCount)
{
    if (pos < 0 || pos >= count())
        return std::nullopt;
    const qint64 index = pos / m_pageSize;
    if (!isCountExact() && !m_pages.contains(index) && readsFromEnd(index)) {
        // Positions counted from an estimated end would put rows at the wrong places:
        // the count is finished first, and the caller learns of a changed count.
        if (!mayFinishCount)
            return std::nullopt;
        finishCount();
        return row(pos);
    }
    const QList<StoredRow> &found = page(index);
    const qint64 offset = pos % m_pageSize;
    if (offset >= found.size())
        return std::nullopt;
    return found[offset];
}

const QList<StoredRow> &RowWindow::page(qint64 index)
{
    if (const QList<StoredRow> *held = m_pages.use(index))
        return *held;
    return m_pages.put(index, loadPage(index));
}

bool RowWindow::readsFromEnd(qint64 index) const
{
    if (m_pages.contains(index - 1) || m_pages.contains(index + 1))
        return false;
    const qint64 start = index * m_pageSize;
    const qint64 limit = std::min<qint64>(m_pageSize, count() - start);
    return start > count() - (start + limit);
}

QList<StoredRow> RowWindow::loadPage(qint64 index)
{
    const qint64 start = index * m_pageSize;
    const qint64 limit = std::min<qint64>(m_pageSize, count() - start);

    // From a neighbouring page by key: reads only the page's own rows.
    if (const auto *before = m_pages.peek(index - 1); before && before->size() == m_pageSize)
        return m_stored.rowsAfter(before->last().key, limit);
    if (const auto *after = m_pages.peek(index + 1); after && !after->isEmpty())
        return m_stored.rowsBefore(after->first().key, m_pageSize);
    // Otherwise by offset from the nearer end of the table.
    if (!readsFromEnd(index))
        return m_stored.rowsFromStart(start, limit);
    return m_stored.rowsFromEnd(count() - (start + limit), limit);
}

RowWindow::Placement RowWindow::inserted(const StoredTable::Inserted &inserted, const StoredRow &row)
{
    const qint64 pos = m_counter.inserted(inserted);
    if (inserted.othersBefore > 0 || inserted.othersAfter > 0) {
        clearCache();
        return {pos, true};
    }
    const qint64 index = pos / m_pageSize;
    if (m_pages.contains(index) && !m_pages.append(index, pos % m_pageSize, row))
        clearCache();
    return {pos, false};
}

void RowWindow::removed(qint64 pos)
{
    Q_UNUSED(pos)
    m_counter.removed();
    clearCache();
}

void RowWindow::updated(qint64 pos, const StoredRow &row)
{
    m_pages.replace(pos / m_pageSize, pos % m_pageSize, row);
}
