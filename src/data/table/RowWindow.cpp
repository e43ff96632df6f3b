/*
 * Turns a row position into a stored row: the position divided by the page size names a page,
 * which comes from the cache or is read from the store and kept. The counter supplies the number
 * of rows and the key range; the bounds check and the choice of reading direction rest on them, so
 * no row is found before open() has run. A count that changes drops the cached pages, and the
 * program's own writes and rows added by others reach them through take().
 */
#include "RowWindow.h"

#include <algorithm>

RowWindow::RowWindow(StoredTable &stored, int pageSize, int maxPages)
    : m_stored(stored)
    , m_pageSize(pageSize)
    , m_counter(stored)
    , m_pages(maxPages)
{
}

// The cache is emptied before the read, so a read that throws leaves no old page behind. An empty
// table has no minKey and caches nothing.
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
    // Pages placed from the end were placed with the old count, so a different count makes their
    // positions wrong.
    const bool changed = m_counter.countExactly();
    if (changed)
        clearCache();
    return changed;
}

void RowWindow::settleCount(const StoredTable::Count &counted, quint64 generation)
{
    // A count that is stale or equal to the present one leaves the pages and the flag alone.
    if (m_counter.settle(counted, generation)) {
        clearCache();
        m_countChanged = true;
    }
}

std::optional<StoredRow> RowWindow::row(qint64 pos)
{
    if (pos < 0 || pos >= count())
        return std::nullopt;
    // With 64 rows a page, position 130 is offset 2 on page 2.
    const qint64 index = pos / m_pageSize;
    const QList<StoredRow> &found = page(index);
    const qint64 offset = pos % m_pageSize;
    if (offset >= found.size())
        return std::nullopt;
    return found[offset];
}

// Counts on the shorter side of the key, judged by key distance. With keys 1 to 1000 and none
// missing, key 900 is 100 from the last and 899 from the first, so the 101 rows from 900 up are
// counted and 1000 - 101 = 899 is the position. The subtraction needs an exact count; under an
// estimate the rows below the key are counted instead.
qint64 RowWindow::positionOfKey(qint64 key) const
{
    const std::optional<qint64> last = m_counter.maxKey();
    if (isCountExact() && last && *last - key < key - m_counter.minKey())
        return std::max<qint64>(0, count() - m_stored.rowsFromKey(key, *last));
    return m_stored.positionOfKey(key);
}

const QList<StoredRow> &RowWindow::page(qint64 index)
{
    if (const QList<StoredRow> *held = m_pages.use(index))
        return *held;
    return m_pages.put(index, loadPage(index));
}

// True when fewer rows lie behind the page than before it. Of 1000 rows in pages of 64, page 8 has
// 512 before and 424 behind and is read from the end; page 7, with 448 and 488, from the start.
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
    // Otherwise by offset from the nearer end of the table. Under an estimated count the
    // pages placed from the other end go: the two placings may overlap.
    const bool fromEnd = readsFromEnd(index);
    if (!isCountExact()) {
        // Even page 0, put there by open(), goes when the first jump lands near the end.
        if (fromEnd != m_fromEnd)
            m_pages.clear();
        m_fromEnd = fromEnd;
    }
    if (!fromEnd)
        return m_stored.rowsFromStart(start, limit);
    // Counted from the end the count saw: rows others appended since are not there yet.
    return m_stored.rowsFromEnd(count() - (start + limit), limit, m_counter.maxKey());
}

RowChange RowWindow::insertion(const StoredTable::Inserted &inserted, const StoredRow &row) const
{
    RowChange change = RowChange::at(RowChange::Kind::Inserted, count() + inserted.othersBefore);
    change.inserted = inserted;
    change.row = row;
    return change;
}

void RowWindow::take(const RowChange &change)
{
    switch (change.kind) {
    case RowChange::Kind::Updated:
        // An update without a row only asks views to paint again; the stored values held here
        // stay.
        if (change.row)
            updated(change.position, *change.row);
        break;
    case RowChange::Kind::Removed:
        removed();
        break;
    case RowChange::Kind::Inserted:
        inserted(change.inserted, *change.row);
        break;
    case RowChange::Kind::Appended:
        appended(change.rows, change.maxKey);
        break;
    case RowChange::Kind::NewRow:
    case RowChange::Kind::NewRowGone:
    case RowChange::Kind::Reset:
        break; // the row being inserted is not held; a reset follows a read anew
    }
}

void RowWindow::inserted(const StoredTable::Inserted &inserted, const StoredRow &row)
{
    const qint64 pos = m_counter.inserted(inserted);
    const qint64 index = pos / m_pageSize;
    if (inserted.othersBefore > 0 || inserted.othersAfter > 0
        || (m_pages.contains(index) && !m_pages.append(index, pos % m_pageSize, row)))
        clearCache();
    // The new row is the last: the rows read with it fill its page and the one before.
    if (inserted.othersAfter == 0 && isCountExact())
        fillPagesBefore(pos, row, inserted.before);
}

// Cuts the rows read with the insert into pages. With pages of 64 and the new row at position 130,
// before needs 66 rows: the first 64 become page 1, the last two and the new row page 2. With
// fewer rows, a page that cannot be completed is left for a later read.
void RowWindow::fillPagesBefore(qint64 pos, const StoredRow &row, const QList<StoredRow> &before)
{
    const qint64 index = pos / m_pageSize;
    const qint64 inPage = pos % m_pageSize;
    if (index > 0 && !m_pages.contains(index - 1) && before.size() >= inPage + m_pageSize)
        m_pages.put(index - 1, before.mid(before.size() - inPage - m_pageSize, m_pageSize));
    if (!m_pages.contains(index) && before.size() >= inPage)
        m_pages.put(index, before.mid(before.size() - inPage) << row);
}

void RowWindow::appended(qint64 rows, qint64 maxKey)
{
    // Taken before the count grows: with 130 rows the short page 2 goes, and with none the
    // division still gives page 0.
    const qint64 lastPage = (count() - 1) / m_pageSize;
    m_counter.appended(rows, maxKey);
    m_pages.erase(lastPage);
}

std::optional<qint64> RowWindow::cachedPosition(qint64 key) const
{
    std::optional<qint64> found;
    m_pages.forEach([&](qint64 index, const QList<StoredRow> &rows) {
        // Keys ascend within a page, so its first and last key tell whether it can hold the key at
        // all.
        if (found || rows.isEmpty() || key < rows.first().key || key > rows.last().key)
            return;
        const auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                         [](const StoredRow &row, qint64 k) { return row.key < k; });
        if (it != rows.end() && it->key == key)
            found = index * m_pageSize + (it - rows.begin());
    });
    return found;
}

void RowWindow::removed()
{
    m_counter.removed();
    clearCache();
}

void RowWindow::updated(qint64 pos, const StoredRow &row)
{
    m_pages.replace(pos / m_pageSize, pos % m_pageSize, row);
}
