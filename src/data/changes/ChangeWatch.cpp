/*
 * Holds what other desks changed until someone takes it. Changes pass through report(), which
 * merges them into m_changes and then emits changed(); take() hands the store over and leaves it
 * empty, and giveBack() sends unshown changes through report() again.
 */
#include "ChangeWatch.h"

#include <utility>

// Duplicates stay and the order between kinds is lost: key 5 inserted, then deleted, ends up in
// both lists.
void TableChanges::add(const TableChanges &more)
{
    anything = anything || more.anything;
    everyDeskAtOnce = everyDeskAtOnce || more.everyDeskAtOnce;
    inserted += more.inserted;
    updated += more.updated;
    deleted += more.deleted;
    insertedInBulk += more.insertedInBulk;
}

TableChanges TableChanges::fromNotice(const QString &payload)
{
    TableChanges changes;
    const QString kind = payload.section(u' ', 0, 0);
    if (kind == u"I+") {
        const QStringList parts = payload.split(u' ');
        bool ok[3] = {false, false, false};
        const Bulk bulk{parts.value(1).toLongLong(&ok[0]), parts.value(2).toLongLong(&ok[1]),
                        parts.value(3).toLongLong(&ok[2])};
        // Exactly four parts count: "I+ 100 5 104" gives 100 rows within the keys 5 to 104.
        if (parts.size() != 4 || !ok[0] || !ok[1] || !ok[2] || bulk.rows < 1 || bulk.minKey > bulk.maxKey)
            return everything();
        changes.insertedInBulk << bulk;
        return changes;
    }
    QList<qint64> *keys = kind == u"I" ? &changes.inserted : kind == u"U" ? &changes.updated
                        : kind == u"D" ? &changes.deleted : nullptr;
    // "*" lands here like an unknown kind; the other fallbacks in this method leave
    // everyDeskAtOnce false.
    if (!keys)
        return everything(true);
    for (const QString &text : payload.section(u' ', 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 key = text.toLongLong(&ok);
        if (!ok)
            return everything();
        keys->append(key);
    }
    return changes;
}

ChangeWatch::~ChangeWatch() = default;

TableChanges ChangeWatch::take()
{
    return std::exchange(m_changes, TableChanges{});
}

void ChangeWatch::report(const TableChanges &changes)
{
    if (changes.isEmpty())
        return;
    m_changes.add(changes);
    // Every time: a desk that could not show what waited (its connection was lost) shows
    // it with what comes next, the read anew after connecting again.
    Q_EMIT changed();
}

void ChangeWatch::giveBack(const TableChanges &changes)
{
    report(changes);
}
