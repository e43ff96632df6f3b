#pragma once

#include "StoredTable.h"

#include <QElapsedTimer>

#include <list>
#include <map>
#include <optional>

// Maps row positions (0 .. count-1, in key order) to stored rows without reading the
// whole table: rows are fetched in pages, by key from a neighbouring page where one is
// cached, else by offset from the nearer end, and kept in a small LRU cache (a map, as
// neighbours are looked up by position).
//
// A large table opens with a count estimated from its key range. Positions must stay
// exact, so until the count is exact rows are read only from the start: a page that
// would be read from the end finishes the count first.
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
    // One bounded step of counting exactly; true once the count is exact.
    bool countSome();
    // The remaining steps at once.
    void finishCount();
    qint64 count() const { return m_count; }
    bool isCountExact() const { return m_countExact; }
    // Whether a read had to finish the count and it changed (positions moved) since the
    // last call.
    bool takeCountChange() { return std::exchange(m_countChanged, false); }

    // The row at a position (0 <= pos < count()); throws DatabaseError on a failed read.
    // nullopt when the estimated count is ahead of the stored rows.
    std::optional<StoredRow> row(qint64 pos);
    // The largest key in view.
    std::optional<qint64> maxKey() const { return m_maxKey; }

    // Bookkeeping after this program's own insert, which also counted the rows other
    // programs added since (StoredTable::insert). Returns the new row's position;
    // othersAdded: positions of other rows moved, views start again.
    struct Placement
    {
        qint64 position = 0;
        bool othersAdded = false;
    };
    Placement inserted(const StoredTable::Inserted &inserted, const StoredRow &row);
    // The rows an insert should read before the new one: enough for its page and the
    // page before, which a view showing the new row paints.
    qint64 rowsToShowInsert() const { return m_count % m_pageSize + m_pageSize; }
    void removed(qint64 pos);
    // Rows other programs added after the last key: the count grows, the end is read again.
    void appended(qint64 rows, qint64 maxKey);
    // Position of a key among the cached rows; nullopt when no cached row has it.
    std::optional<qint64> cachedPosition(qint64 key) const;
    void updated(qint64 pos, const StoredRow &row);
    void clearCache();

private:
    struct Page
    {
        QList<StoredRow> rows;
        std::list<qint64>::iterator lru;
    };
    // Where a stepwise count has got to.
    struct Counting
    {
        qint64 countedUpTo = 0; // keys up to here are counted
        qint64 rows = 0;
        qint64 span = 0;        // keys per step, adapted to the step's time
    };

    const Page &page(qint64 index);
    QList<StoredRow> loadPage(qint64 index);
    bool readsFromEnd(qint64 index) const;
    void remember(qint64 index, QList<StoredRow> rows);
    void fillPagesBefore(qint64 pos, const StoredRow &row, const QList<StoredRow> &before);
    void setExactCount(qint64 counted);

    StoredTable &m_stored;
    int m_pageSize;
    int m_maxPages;
    qint64 m_count = 0;
    bool m_countExact = false;
    bool m_countChanged = false;
    qint64 m_minKey = 0;
    std::optional<qint64> m_maxKey;
    std::optional<Counting> m_counting;
    std::map<qint64, Page> m_pages;
    std::list<qint64> m_lru; // most recent first
};
