#pragma once

#include <QList>

#include <algorithm>
#include <list>
#include <map>

// Pages of rows by page number, at most maxPages of them: putting one more drops the page
// used least recently. A plain container; it reads nothing and knows no SQL.
template<typename Row>
class PageCache
{
public:
    explicit PageCache(int maxPages)
        : m_maxPages(std::max(1, maxPages))
    {
    }

    // The page, marked as just used; nullptr when it is not held.
    const QList<Row> *use(qint64 page)
    {
        const auto it = m_pages.find(page);
        if (it == m_pages.end())
            return nullptr;
        m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
        return &it->second.rows;
    }
    // The page without marking it used.
    const QList<Row> *peek(qint64 page) const
    {
        const auto it = m_pages.find(page);
        return it == m_pages.end() ? nullptr : &it->second.rows;
    }
    bool contains(qint64 page) const { return m_pages.contains(page); }

    // Holds rows as the page, the most recently used one.
    const QList<Row> &put(qint64 page, QList<Row> rows)
    {
        if (const auto it = m_pages.find(page); it != m_pages.end()) {
            m_lru.erase(it->second.lru);
            m_pages.erase(it);
        }
        m_lru.push_front(page);
        auto &held = m_pages.emplace(page, Entry{std::move(rows), m_lru.begin()}).first->second;
        while (int(m_pages.size()) > m_maxPages) {
            m_pages.erase(m_lru.back());
            m_lru.pop_back();
        }
        return held.rows;
    }
    // Replaces the row at offset of a held page; false when there is none to replace.
    bool replace(qint64 page, qsizetype offset, const Row &row)
    {
        const auto it = m_pages.find(page);
        if (it == m_pages.end() || offset < 0 || offset >= it->second.rows.size())
            return false;
        it->second.rows[offset] = row;
        return true;
    }
    // Adds a row at the end of a held page that ends at offset; false otherwise.
    bool append(qint64 page, qsizetype offset, const Row &row)
    {
        const auto it = m_pages.find(page);
        if (it == m_pages.end() || it->second.rows.size() != offset)
            return false;
        it->second.rows.append(row);
        return true;
    }
    void erase(qint64 page)
    {
        if (const auto it = m_pages.find(page); it != m_pages.end()) {
            m_lru.erase(it->second.lru);
            m_pages.erase(it);
        }
    }
    // Calls visit(page, rows) for every held page, in page order, marking none used.
    template<typename Visit>
    void forEach(Visit &&visit) const
    {
        for (const auto &[page, entry] : m_pages)
            visit(page, entry.rows);
    }
    void clear()
    {
        m_pages.clear();
        m_lru.clear();
    }
    int size() const { return int(m_pages.size()); }
    int maxPages() const { return m_maxPages; }

private:
    struct Entry
    {
        QList<Row> rows;
        typename std::list<qint64>::iterator lru;
    };
    int m_maxPages;
    std::map<qint64, Entry> m_pages;
    std::list<qint64> m_lru; // most recent first
};
