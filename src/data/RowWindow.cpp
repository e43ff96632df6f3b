/*
 * Serves rows by position from cached pages and keeps the count that positions depend on. open
 * reads the key range and the first page and must run before the stepwise count; countSome,
 * finishCount and countExactly turn an estimate into an exact number. row goes through page, which
 * has loadPage read a missing page and remember store it. Changes that may move cached rows empty
 * the cache, while those at the end of the table keep what still fits.
 */
#include "RowWindow.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {
// Tables this small are counted exactly at once; a count costs well under a millisecond.
constexpr qint64 exactCountThreshold = 20'000;
// A step of the stepwise count aims at this many milliseconds.
constexpr qint64 stepMilliseconds = 20;
} // namespace

RowWindow::RowWindow(StoredTable &stored, int pageSize, int maxPages)
    : m_stored(stored)
    , m_pageSize(pageSize)
    , m_maxPages(maxPages)
{
}

void RowWindow::open()
{
    clearCache();
    m_counting.reset();
    m_countChanged = false;
    auto head = m_stored.head(m_pageSize);
    // No smallest key means an empty table, whose count of 0 is already exact.
    if (!head.minKey) {
        m_minKey = 0;
        m_count = 0;
        m_countExact = true;
        m_maxKey.reset();
        return;
    }
    m_minKey = *head.minKey;
    m_maxKey = head.maxKey;
    // A first page that is not full holds the whole table, so its size is the count.
    if (head.rows.size() < m_pageSize) {
        m_count = head.rows.size();
        m_countExact = true;
    } else {
        // Keys are distinct integers, so the key range is an upper bound: keys 1 to 1000 give 1000
        // even when 100 of them were deleted.
        m_count = head.maxKey - *head.minKey + 1;
        m_countExact = false;
    }
    remember(0, std::move(head.rows));
    if (!m_countExact && m_count <= exactCountThreshold)
        countExactly();
}

void RowWindow::setExactCount(qint64 counted)
{
    if (counted != m_count) {
        // Pages cached under another count may sit at wrong positions.
        clearCache();
        m_countChanged = true;
    }
    m_count = counted;
    m_countExact = true;
    m_counting.reset();
}

bool RowWindow::countExactly()
{
    const qint64 before = m_count;
    const auto counted = m_stored.countAll();
    m_maxKey = counted.maxKey;
    setExactCount(counted.rows);
    // The caller learns of the change from the return value, so takeCountChange must not report it
    // again.
    m_countChanged = false;
    return counted.rows != before;
}

bool RowWindow::countSome()
{
    if (m_countExact)
        return true;
    // Starting one below the smallest key makes the first step take in that key as well.
    if (!m_counting)
        m_counting = Counting{m_minKey - 1, 0, 1 << 18};
    Counting &counting = *m_counting;
    QElapsedTimer timer;
    timer.start();
    // m_maxKey is set here, since open leaves the count inexact only after reading a key range.
    // Once the rest fits into one span, it is counted without an upper limit.
    if (counting.countedUpTo >= *m_maxKey - counting.span) {
        // The last step takes in whatever other programs added above the key range too.
        const auto rest = m_stored.countAll(counting.countedUpTo);
        m_maxKey = rest.maxKey;
        setExactCount(counting.rows + rest.rows);
        return true;
    }
    const qint64 upTo = counting.countedUpTo + counting.span;
    counting.rows += m_stored.countBetween(counting.countedUpTo, upTo);
    counting.countedUpTo = upTo;
    const qint64 took = timer.elapsed();
    // A step under 10 ms doubles the span and one over 40 ms halves it, down to about 1024 keys;
    // in between it stays, so the span does not swing with each step.
    if (took < stepMilliseconds / 2)
        counting.span *= 2;
    else if (took > stepMilliseconds * 2 && counting.span > 1024)
        counting.span /= 2;
    return false;
}

void RowWindow::finishCount()
{
    while (!countSome()) {
    }
}

std::optional<StoredRow> RowWindow::row(qint64 pos)
{
    if (pos < 0 || pos >= m_count)
        return std::nullopt;
    const qint64 index = pos / m_pageSize;
    if (!m_countExact && !m_pages.contains(index) && readsFromEnd(index)) {
        // Positions counted from an estimated end would put rows at the wrong places:
        // the count is finished first, and the caller learns of a changed count.
        finishCount();
        // This recurses only once, as the count is now exact. The position is checked again,
        // because the new count may be below it.
        return row(pos);
    }
    const Page &found = page(index);
    const qint64 offset = pos % m_pageSize;
    if (offset >= found.rows.size())
        return std::nullopt;
    return found.rows[offset];
}

// The reference holds until the page is evicted or the cache is cleared. A new page goes to the
// front of the LRU list, so it survives its own insertion as long as m_maxPages is at least 1.
const RowWindow::Page &RowWindow::page(qint64 index)
{
    auto it = m_pages.find(index);
    if (it != m_pages.end()) {
        m_lru.erase(it->second.lru);
        m_lru.push_front(index);
        it->second.lru = m_lru.begin();
        return it->second;
    }
    remember(index, loadPage(index));
    return m_pages.at(index);
}

bool RowWindow::readsFromEnd(qint64 index) const
{
    // Next to a cached page, loadPage reads by key or from the start, so an estimated end does no
    // harm.
    if (m_pages.contains(index - 1) || m_pages.contains(index + 1))
        return false;
    const qint64 start = index * m_pageSize;
    const qint64 limit = std::min<qint64>(m_pageSize, m_count - start);
    // Compares the rows before the page with those after it. With 1000 rows and pages of 64, page
    // 10 starts at 640 and has 296 rows after it, so the end is nearer.
    return start > m_count - (start + limit);
}

QList<StoredRow> RowWindow::loadPage(qint64 index)
{
    const qint64 start = index * m_pageSize;
    const qint64 limit = std::min<qint64>(m_pageSize, m_count - start);

    // From a neighbouring page by key: reads only the page's own rows.
    if (auto before = m_pages.find(index - 1);
        before != m_pages.end() && before->second.rows.size() == m_pageSize)
        return m_stored.rowsAfter(before->second.rows.last().key, limit);
    // A page that has a successor is full, so a whole page is asked for.
    if (auto after = m_pages.find(index + 1); after != m_pages.end() && !after->second.rows.isEmpty())
        return m_stored.rowsBefore(after->second.rows.first().key, m_pageSize);
    // Otherwise by offset from the nearer end of the table.
    if (!readsFromEnd(index))
        return m_stored.rowsFromStart(start, limit);
    // The offset from the end is the number of rows after the page, 296 in the example of
    // readsFromEnd.
    return m_stored.rowsFromEnd(m_count - (start + limit), limit);
}

RowWindow::Placement RowWindow::inserted(const StoredTable::Inserted &inserted, const StoredRow &row)
{
    m_maxKey = std::max(m_maxKey.value_or(inserted.key), inserted.maxKey);
    // With 100 rows, two foreign rows before the new one and one after it, the new row is at 102
    // and the count becomes 104.
    const qint64 pos = m_count + inserted.othersBefore;
    m_count += inserted.othersBefore + 1 + inserted.othersAfter;
    const bool othersAdded = inserted.othersBefore > 0 || inserted.othersAfter > 0;
    if (othersAdded)
        clearCache();
    else if (auto it = m_pages.find(pos / m_pageSize); it != m_pages.end()) {
        // The row may be appended only when the cached page ends right before its position;
        // otherwise the page does not match the count and the cache is dropped.
        if (it->second.rows.size() == pos % m_pageSize)
            it->second.rows.append(row);
        else
            clearCache();
    }
    // The new row is the last: the rows read with it fill its page and the one before.
    if (inserted.othersAfter == 0 && m_countExact)
        fillPagesBefore(pos, row, inserted.before);
    return {pos, othersAdded};
}

// before holds the rows ahead of the new one, the nearest last. With pages of 64 and pos 130, its
// last 2 rows and the new one make page 2, and the 64 rows ahead of those make page 1. That takes
// 66 rows, the number rowsToShowInsert gives for a count of 130.
void RowWindow::fillPagesBefore(qint64 pos, const StoredRow &row, const QList<StoredRow> &before)
{
    const qint64 index = pos / m_pageSize;
    const qint64 inPage = pos % m_pageSize;
    if (!m_pages.contains(index) && before.size() >= inPage)
        remember(index, before.mid(before.size() - inPage) << row);
    if (index > 0 && !m_pages.contains(index - 1) && before.size() >= inPage + m_pageSize)
        remember(index - 1, before.mid(before.size() - inPage - m_pageSize, m_pageSize));
}

void RowWindow::removed(qint64 pos)
{
    Q_UNUSED(pos)
    --m_count;
    // A row counted already may be the one removed: a stepwise count starts again.
    m_counting.reset();
    // Rows after the removed one move down by one position, so later pages no longer match.
    clearCache();
}

void RowWindow::appended(qint64 rows, qint64 maxKey)
{
    // Only the last page can be short and needs reading again; full pages before it stay valid.
    // For an empty table -1 / 64 is 0 in C++, which is the first page.
    const qint64 lastPage = (m_count - 1) / m_pageSize;
    m_count += rows;
    m_maxKey = std::max(m_maxKey.value_or(maxKey), maxKey);
    if (auto it = m_pages.find(lastPage); it != m_pages.end()) {
        // The list entry goes first, while the page still holds the iterator to it.
        m_lru.erase(it->second.lru);
        m_pages.erase(it);
    }
}

std::optional<qint64> RowWindow::cachedPosition(qint64 key) const
{
    for (const auto &[index, page] : m_pages) {
        if (page.rows.isEmpty() || key < page.rows.first().key || key > page.rows.last().key)
            continue;
        const auto found = std::lower_bound(page.rows.begin(), page.rows.end(), key,
                                            [](const StoredRow &row, qint64 k) { return row.key < k; });
        if (found != page.rows.end() && found->key == key)
            return index * m_pageSize + (found - page.rows.begin());
        // Pages do not overlap in keys, so a key inside this page's range that is not found here
        // is in no other page.
        return std::nullopt;
    }
    return std::nullopt;
}

// Replaces the cached copy only; a row that is not cached is read from the table when it is next
// needed.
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

// The index must not be cached yet: emplace would keep the old page, while the LRU list would get
// a second entry for it. Callers check this or clear the cache first.
void RowWindow::remember(qint64 index, QList<StoredRow> rows)
{
    m_lru.push_front(index);
    m_pages.emplace(index, Page{std::move(rows), m_lru.begin()});
    while (int(m_pages.size()) > m_maxPages) {
        m_pages.erase(m_lru.back());
        m_lru.pop_back();
    }
}
