#include "PageCache.h"

#include <QTest>

// The page cache alone: pages by number, the least recently used one dropped first.
class PageCacheTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dropsTheLeastRecentlyUsed()
    {
        PageCache<int> cache(3);
        cache.put(0, {0, 1});
        cache.put(1, {2, 3});
        cache.put(2, {4, 5});
        QVERIFY(cache.use(0)); // 1 is now the least recently used
        QCOMPARE(cache.peek(1)->first(), 2); // a peek does not count as use
        cache.put(3, {6});
        QCOMPARE(cache.size(), 3);
        QVERIFY(!cache.contains(1));
        for (qint64 page : {0, 2, 3})
            QVERIFY(cache.contains(page));
        cache.put(4, {});
        QVERIFY(!cache.contains(2));
        QCOMPARE(*cache.use(0), QList<int>({0, 1}));
        QVERIFY(!cache.use(7));
    }

    void putAgainReplacesAndRefreshes()
    {
        PageCache<int> cache(2);
        cache.put(0, {1});
        cache.put(1, {2});
        cache.put(0, {9}); // 0 replaced and most recent: 1 goes next
        cache.put(2, {3});
        QCOMPARE(*cache.peek(0), QList<int>({9}));
        QVERIFY(!cache.contains(1));
        QCOMPARE(cache.size(), 2);
    }

    void changesRowsInPlace()
    {
        PageCache<int> cache(2);
        cache.put(5, {1, 2});
        QVERIFY(cache.replace(5, 1, 7));
        QVERIFY(!cache.replace(5, 2, 7)); // past the page's rows
        QVERIFY(!cache.replace(6, 0, 7)); // no such page
        QVERIFY(!cache.append(5, 1, 8));  // the page does not end there
        QVERIFY(cache.append(5, 2, 8));
        QCOMPARE(*cache.peek(5), QList<int>({1, 7, 8}));
        QVERIFY(!cache.append(6, 0, 8));
        cache.clear();
        QCOMPARE(cache.size(), 0);
        QVERIFY(!cache.contains(5));
    }

    void holdsAtLeastOnePage()
    {
        PageCache<int> cache(0);
        cache.put(1, {1});
        QCOMPARE(cache.size(), 1);
        cache.put(2, {2});
        QVERIFY(cache.contains(2));
        QCOMPARE(cache.size(), 1);
    }
};

QTEST_GUILESS_MAIN(PageCacheTest)
#include "tst_pagecache.moc"
