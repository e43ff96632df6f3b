#pragma once

#include "StoredTable.h"

#include <optional>
#include <utility>

// How many rows the table holds. A large table opens on an estimate from its key range;
// the exact count comes later, counted here at once or handed in from a count made
// elsewhere (another connection). A count handed in is taken only when no write of this
// program's came between its start and its end: the generation tells.
class RowCounter
{
public:
    explicit RowCounter(StoredTable &stored);

    // From the first rows read: exact when they are all, else estimated from the keys
    // (and counted at once when the estimate is small).
    void open(const StoredTable::Head &head, qint64 pageSize);
    qint64 count() const { return m_count; }
    bool isExact() const { return m_exact; }
    qint64 minKey() const { return m_minKey; }
    std::optional<qint64> maxKey() const { return m_maxKey; }

    // Counts now; true when the count changed.
    bool countExactly();
    // Takes a count made elsewhere, started at generation; true when it changed the count.
    // A stale count (a write came between) is dropped and isExact() stays false.
    bool settle(const StoredTable::Count &counted, quint64 generation);
    quint64 generation() const { return m_generation; }

    // Bookkeeping of this program's own writes. inserted: the row's position, counting
    // the rows others added meanwhile.
    qint64 inserted(const StoredTable::Inserted &inserted);
    void removed();
    // Rows other programs added after the largest key.
    void appended(qint64 rows, qint64 maxKey);

private:
    bool setExact(const StoredTable::Count &counted);

    StoredTable &m_stored;
    qint64 m_count = 0;
    bool m_exact = true;
    qint64 m_minKey = 0;
    std::optional<qint64> m_maxKey;
    quint64 m_generation = 0;
};
