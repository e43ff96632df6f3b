#include "ChangeWatch.h"

#include <utility>

void TableChanges::add(const TableChanges &more)
{
    anything = anything || more.anything;
    inserted += more.inserted;
    updated += more.updated;
    deleted += more.deleted;
}

TableChanges TableChanges::fromNotice(const QString &payload)
{
    TableChanges changes;
    const QString kind = payload.section(u' ', 0, 0);
    QList<qint64> *keys = kind == u"I" ? &changes.inserted : kind == u"U" ? &changes.updated
                        : kind == u"D" ? &changes.deleted : nullptr;
    if (!keys)
        return everything();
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
    const bool first = m_changes.isEmpty();
    m_changes.add(changes);
    if (first)
        Q_EMIT changed();
}
