/*
 * Tracks a table's row count and highest key, starting from an estimate where the first page does
 * not hold the whole table. Each change of the count raises m_generation, so settle() can discard
 * a background count begun before that change.
 */
#include "RowCounter.h"

#include <algorithm>

namespace {
// Tables this small are counted exactly at once; a count costs well under a millisecond.
constexpr qint64 exactCountThreshold = 20'000;
} // namespace

RowCounter::RowCounter(StoredTable &stored)
    : m_stored(stored)
{
}

void RowCounter::open(const StoredTable::Head &head, qint64 pageSize)
{
    ++m_generation;
    if (!head.minKey) {
        m_minKey = 0;
        m_count = 0;
        m_exact = true;
        m_maxKey.reset();
        return;
    }
    m_minKey = *head.minKey;
    m_maxKey = head.maxKey;
    m_exact = head.rows.size() < pageSize;
    // A short first page is the whole table. Otherwise the key span stands in, gaps included: keys
    // 5 to 104 give 100, however many exist.
    m_count = m_exact ? head.rows.size() : head.maxKey - *head.minKey + 1;
    if (!m_exact && m_count <= exactCountThreshold)
        countExactly();
}

bool RowCounter::countExactly()
{
    return setExact(m_stored.countAll());
}

bool RowCounter::settle(const StoredTable::Count &counted, quint64 generation)
{
    if (m_exact || generation != m_generation)
        return false;
    return setExact(counted);
}

bool RowCounter::setExact(const StoredTable::Count &counted)
{
    ++m_generation;
    const bool changed = counted.rows != m_count;
    m_count = counted.rows;
    m_maxKey = counted.maxKey;
    m_exact = true;
    return changed;
}

qint64 RowCounter::inserted(const StoredTable::Inserted &inserted)
{
    ++m_generation;
    m_maxKey = std::max(m_maxKey.value_or(inserted.key), inserted.maxKey);
    // Zero-based: with 10 rows, 2 from others before and 1 after, the new row is at 12 and the
    // count becomes 14.
    const qint64 pos = m_count + inserted.othersBefore;
    m_count += inserted.othersBefore + 1 + inserted.othersAfter;
    return pos;
}

// The highest key stays as it was, even if its row is the one removed.
void RowCounter::removed()
{
    ++m_generation;
    --m_count;
}

void RowCounter::appended(qint64 rows, qint64 maxKey)
{
    ++m_generation;
    m_count += rows;
    m_maxKey = std::max(m_maxKey.value_or(maxKey), maxKey);
}
