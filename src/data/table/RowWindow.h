#pragma once

#include "PageCache.h"
#include "RowChange.h"
#include "RowCounter.h"
#include "StoredTable.h"

#include <optional>
#include <utility>

// Maps row positions (0 .. count-1, in key order) to stored rows without reading the
// whole table: rows are fetched in pages, by key from a neighbouring page where one is
// cached, else by offset from the nearer end, and kept in a small page cache.
//
// A large table opens with a count estimated from its key range, never below the rows
// there are. Until the count is exact, a page near the end is read from the end at once,
// placed as if the estimate were right: the last row is at the last position, and the
// count, when it comes, only moves the positions. The pages held are all placed from one
// end then, so that no view meets a row twice where the two placings would overlap.
class RowWindow
{
public:
    static constexpr int defaultPageSize = 64;
    static constexpr int defaultMaxPages = 48;

    explicit RowWindow(StoredTable &stored, int pageSize = defaultPageSize, int maxPages = defaultMaxPages);

    // Reads the first page and the key range in one statement; the count is exact when
    // the table is small, else estimated.
    void open();
    // Counts the rows exactly now; true when the count changed.
    bool countExactly();
    // Takes an exact count made on another connection since generation; see RowCounter.
    void settleCount(const StoredTable::Count &counted, quint64 generation);
    quint64 countGeneration() const { return m_counter.generation(); }
    qint64 count() const { return m_counter.count(); }
    bool isCountExact() const { return m_counter.isExact(); }
    // Whether the count changed (positions moved) since the last call, by a count handed in.
    bool takeCountChange() { return std::exchange(m_countChanged, false); }

    // The row at a position (0 <= pos < count()); throws DatabaseError on a failed read.
    // nullopt where an estimated count places no row (it is ahead of the stored rows).
    std::optional<StoredRow> row(qint64 pos);
    // How many rows have a smaller key (the record's position), counted on the store from
    // the nearer end. Throws DatabaseError.
    qint64 positionOfKey(qint64 key) const;
    // The largest key in view.
    std::optional<qint64> maxKey() const { return m_counter.maxKey(); }

    // This desk's own insert as a change of the rows: the insert also counted the rows
    // other programs added since (StoredTable::insert), and the new row comes after them.
    RowChange insertion(const StoredTable::Inserted &inserted, const StoredRow &row) const;
    // Takes one step of a change into the rows held: the only way they change.
    void take(const RowChange &change);
    // The rows an insert should read before the new one: enough for its page and the
    // page before, which a view showing the new row paints.
    qint64 rowsToShowInsert() const { return count() % m_pageSize + m_pageSize; }
    // Position of a key among the cached rows; nullopt when no cached row has it.
    std::optional<qint64> cachedPosition(qint64 key) const;

private:
    void clearCache()
    {
        m_pages.clear();
        m_fromEnd = false;
    }

    void inserted(const StoredTable::Inserted &inserted, const StoredRow &row);
    void removed();
    // Rows other programs added after the last key: the count grows, the end is read again.
    void appended(qint64 rows, qint64 maxKey);
    void updated(qint64 pos, const StoredRow &row);
    const QList<StoredRow> &page(qint64 index);
    QList<StoredRow> loadPage(qint64 index);
    bool readsFromEnd(qint64 index) const;
    void fillPagesBefore(qint64 pos, const StoredRow &row, const QList<StoredRow> &before);

    StoredTable &m_stored;
    int m_pageSize;
    RowCounter m_counter;
    bool m_countChanged = false;
    PageCache<StoredRow> m_pages;
    // The pages held were placed from the estimated end (only while the count is estimated).
    bool m_fromEnd = false;
};
