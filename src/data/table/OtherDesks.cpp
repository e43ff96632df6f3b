#include "OtherDesks.h"

#include "ChangeWatch.h"
#include "ChangeWatches.h"
#include "RowWindow.h"

#include <algorithm>
#include <utility>

OtherDesks::OtherDesks(Connection &connection, const QString &table)
    : m_watch(ChangeWatches::create(connection, table))
{
    // Many notices in one pass of the event loop are shown together.
    connect(m_watch.get(), &ChangeWatch::changed, this, [this] {
        if (!std::exchange(m_waitingPosted, true))
            QMetaObject::invokeMethod(this, &OtherDesks::postedWaiting, Qt::QueuedConnection);
    });
    m_watch->start();
}

OtherDesks::~OtherDesks() = default;

QString OtherDesks::method() const
{
    return m_watch->method();
}

void OtherDesks::checkNow()
{
    m_watch->checkNow();
}

bool OtherDesks::hasChanges() const
{
    return m_watch->hasChanges();
}

bool OtherDesks::hasChangesForEveryDesk() const
{
    return m_watch->hasChangesForEveryDesk();
}

void OtherDesks::postedWaiting()
{
    m_waitingPosted = false;
    Q_EMIT waiting();
}

void OtherDesks::giveBack(const TableChanges &changes)
{
    m_watch->giveBack(changes);
}

void OtherDesks::release()
{
    if (m_holds > 0 && --m_holds == 0 && hasChanges())
        QMetaObject::invokeMethod(this, &OtherDesks::waiting, Qt::QueuedConnection);
}

TableChanges OtherDesks::take()
{
    return m_watch->take();
}

// Rows others changed, inserted at the end or deleted, where the rows held know their
// places: only the changed rows held are read.
std::optional<RowChanges> OtherDesks::place(const TableChanges &changes, RowWindow &rows,
                                           const StoredTable &stored)
{
    if (changes.anything)
        return std::nullopt;
    QList<qint64> deletedAt;
    for (const qint64 key : changes.deleted) {
        const auto pos = rows.cachedPosition(key);
        if (!pos)
            return std::nullopt;
        deletedAt << *pos;
    }
    // From the last: removing a row moves only those after it.
    std::sort(deletedAt.begin(), deletedAt.end(), std::greater<>());
    // Rows held already (this desk's own insert counted them) need nothing.
    QList<qint64> appended;
    for (const qint64 key : changes.inserted) {
        if (!rows.cachedPosition(key))
            appended << key;
    }
    std::sort(appended.begin(), appended.end());
    if (!appended.isEmpty() && rows.maxKey() && appended.first() <= *rows.maxKey())
        return std::nullopt;
    // An import after the last row: counted on from the notice, nothing read.
    qint64 bulkRows = 0;
    qint64 bulkMaxKey = 0;
    for (const TableChanges::Bulk &bulk : changes.insertedInBulk) {
        if (rows.maxKey() && bulk.minKey <= *rows.maxKey())
            return std::nullopt;
        bulkRows += bulk.rows;
        bulkMaxKey = std::max(bulkMaxKey, bulk.maxKey);
    }

    QList<qint64> shown;
    QList<qint64> shownAt;
    for (const qint64 key : changes.updated) {
        if (const auto pos = rows.cachedPosition(key)) {
            shown << key;
            shownAt << *pos;
        }
    }
    const auto read = stored.rowsWithKeys(shown);
    if (read.size() != shown.size())
        return std::nullopt; // deleted meanwhile: its notice follows

    RowChanges placed;
    for (const StoredRow &row : read)
        placed << RowChange::updated(shownAt[shown.indexOf(row.key)], row);
    for (const qint64 pos : deletedAt)
        placed << RowChange::at(RowChange::Kind::Removed, pos);
    for (const qint64 key : appended)
        placed << RowChange::appended(1, key);
    if (bulkRows > 0)
        placed << RowChange::appended(bulkRows, bulkMaxKey);
    return placed;
}
