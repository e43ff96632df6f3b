#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <list>
#include <optional>
#include <unordered_map>

class Connection;

// One stored row: its key and its values in the store's own form.
struct StoredRow
{
    qint64 key = 0;
    QList<QVariant> values;
};

// Maps row positions (0 .. count-1, in key order) to stored rows without reading the
// whole table: rows are fetched in pages, by key from a neighbouring page where one is
// cached, else by offset from the nearer end. Pages live in a bounded LRU cache.
class RowWindow
{
public:
    static constexpr int defaultPageSize = 64;
    static constexpr int defaultMaxPages = 48;

    RowWindow(Connection &connection, QString table, QStringList columns,
              int pageSize = defaultPageSize, int maxPages = defaultMaxPages);

    // Starts again with a count estimated from the key range (no full count).
    void resetEstimated();
    // Counts the rows exactly; returns true when the count changed.
    bool countExactly();
    qint64 count() const { return m_count; }
    bool isCountExact() const { return m_countExact; }

    // The row at a position (0 <= pos < count()); throws DatabaseError on a failed read.
    // May return nullopt when the estimated count is ahead of the stored rows.
    std::optional<StoredRow> row(qint64 pos);

    // Reads one row by key, not from the cache; nullopt when it is gone.
    std::optional<StoredRow> fetch(qint64 key);
    // The position of a key in key order (rows with a smaller key).
    qint64 positionOfKey(qint64 key);

    struct Placement
    {
        qint64 position = 0;
        bool othersAdded = false; // positions of other rows moved: views start again
    };
    // Bookkeeping after this program's own insert. Rows other programs added since this
    // view was counted are taken in too, so that the new row sits at its place in key order.
    Placement appended(const StoredRow &row);

    // Bookkeeping after this program's own writes.
    void removed(qint64 pos);
    void updated(qint64 pos, const StoredRow &row);
    void clearCache();


private:
    struct Page
    {
        QList<StoredRow> rows;
        std::list<qint64>::iterator lru;
    };

    Page &page(qint64 index);
    QList<StoredRow> loadPage(qint64 index);
    QList<StoredRow> query(const QString &where, const QString &order, qint64 limit, qint64 offset,
                           const QVariant &bound);
    void remember(qint64 index, QList<StoredRow> rows);
    void touch(Page &page, qint64 index);
    std::optional<qint64> scalar(const QString &sql, const QVariant &bound = {});
    [[noreturn]] void failRead(const class QSqlQuery &query);

    Connection &m_connection;
    QString m_table;
    QStringList m_columns;
    QString m_selectList;
    int m_pageSize;
    int m_maxPages;
    qint64 m_count = 0;
    bool m_countExact = false;
    std::optional<qint64> m_maxKey; // the largest key in view
    std::unordered_map<qint64, Page> m_pages;
    std::list<qint64> m_lru; // most recent first
};
