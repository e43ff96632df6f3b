// Table's part in showing what other desks changed: the watch that notices their commits,
// and reading again only what changed, while the current record keeps its place.
#include "Table.h"

#include "ChangeWatch.h"
#include "Connection.h"
#include "KaoqinError.h"
#include "RowWindow.h"
#include "TableStore.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace {
// A change of any row reaches every desk at once; their reads are spread over this long.
constexpr int rereadSpreadMs = 500;
constexpr std::chrono::milliseconds countSpread{5000};
} // namespace

void Table::followOthers()
{
    requireOpen();
    if (m_watch)
        return;
    auto watch = ChangeWatch::create(m_store->connection(), m_tableName);
    connect(watch.get(), &ChangeWatch::changed, this, &Table::showOthersChanges, Qt::QueuedConnection);
    watch->start();
    m_watch = std::move(watch);
}

QString Table::changeWatchMethod() const
{
    return m_watch ? m_watch->method() : QString();
}

void Table::holdOthersChanges()
{
    ++m_changeHolds;
}

void Table::releaseOthersChanges()
{
    if (m_changeHolds > 0 && --m_changeHolds == 0 && m_watch && m_watch->hasChanges())
        QMetaObject::invokeMethod(this, &Table::showOthersChanges, Qt::QueuedConnection);
}

// From the event loop: shows what the watch noticed, unless a row is being edited or a
// view holds the changes; they stay with the watch until then.
void Table::showOthersChanges()
{
    if (!isOpen() || !m_watch || m_state != State::Browse || m_changeHolds > 0 || !m_watch->hasChanges())
        return;
    // Never waits to connect again: after a loss the next command reads everything anew.
    if (m_store->connection().isLost())
        return;
    // A hundred desks told of an import or a reconnect do not all read at the same moment.
    if (m_watch->hasChangesForEveryDesk() && !std::exchange(m_rereadSpread, true)) {
        QTimer::singleShot(QRandomGenerator::global()->bounded(rereadSpreadMs), this, &Table::showOthersChanges);
        return;
    }
    m_rereadSpread = false;
    Connection::PassiveReads passive(m_store->connection());
    try {
        applyOthersChanges(m_watch->take());
    } catch (const DatabaseError &) {
        // The next command reports the store's trouble.
    }
}

void Table::applyOthersChanges(const TableChanges &changes)
{
    if (changes.anything || !applyByKey(changes))
        readAllAgain();
    Q_EMIT othersChangesShown();
}

// Rows others changed, inserted at the end or deleted, where this view knows their
// places: only the changed rows it holds are read. False when the places are not known.
bool Table::applyByKey(const TableChanges &changes)
{
    QList<qint64> deletedAt;
    for (const qint64 key : changes.deleted) {
        const auto pos = m_store->rows().cachedPosition(key);
        if (!pos)
            return false;
        deletedAt << *pos;
    }
    // Rows this desk holds already (its own insert counted them) need nothing.
    QList<qint64> appended;
    for (const qint64 key : changes.inserted) {
        if (!m_store->rows().cachedPosition(key))
            appended << key;
    }
    std::sort(appended.begin(), appended.end());
    if (!appended.isEmpty() && m_store->rows().maxKey() && appended.first() <= *m_store->rows().maxKey())
        return false;
    // An import after the last row: counted on from the notice, nothing read.
    qint64 bulkRows = 0;
    std::optional<qint64> bulkMaxKey;
    for (const TableChanges::Bulk &bulk : changes.insertedInBulk) {
        if (m_store->rows().maxKey() && bulk.minKey <= *m_store->rows().maxKey())
            return false;
        bulkRows += bulk.rows;
        bulkMaxKey = std::max(bulkMaxKey.value_or(bulk.maxKey), bulk.maxKey);
    }

    QList<qint64> shown;
    QList<qint64> shownAt;
    for (const qint64 key : changes.updated) {
        if (const auto pos = m_store->rows().cachedPosition(key)) {
            shown << key;
            shownAt << *pos;
        }
    }
    const auto rows = m_store->stored().rowsWithKeys(shown);
    if (rows.size() != shown.size())
        return false; // deleted meanwhile: its notice follows
    for (const StoredRow &row : rows) {
        const qint64 pos = shownAt[shown.indexOf(row.key)];
        m_store->rows().updated(pos, row);
        if (pos == m_current)
            m_buffer.load(row);
        Q_EMIT rowChanged(pos);
    }

    // From the last: removing a row moves only those after it.
    std::sort(deletedAt.begin(), deletedAt.end(), std::greater<>());
    bool currentDeleted = false;
    for (const qint64 pos : std::as_const(deletedAt)) {
        Q_EMIT rowAboutToBeRemoved(pos);
        m_store->rows().removed(pos);
        Q_EMIT rowRemoved(pos);
        if (pos == m_current)
            currentDeleted = true;
        else if (pos < m_current)
            --m_current;
    }
    for (qsizetype i = 0; i < appended.size(); ++i) {
        Q_EMIT rowAboutToBeInserted(m_store->rows().count());
        m_store->rows().appended(1, appended[i]);
        Q_EMIT rowInserted(m_store->rows().count() - 1);
    }
    if (bulkRows > 0) {
        m_store->rows().appended(bulkRows, *bulkMaxKey);
        Q_EMIT rowsReset();
        if (!currentDeleted && m_current >= 0)
            Q_EMIT currentChanged(m_current);
    }
    const qint64 count = m_store->rows().count();
    if (currentDeleted || m_current < 0 || m_current >= count)
        setCurrent(count == 0 ? -1 : std::clamp<qint64>(m_current, 0, count - 1));
    else if (!deletedAt.isEmpty())
        Q_EMIT currentChanged(m_current);
    return true;
}

// Anything may have changed: the rows are read anew and the current record is found by
// its key; when it was deleted, the row after it (or the last) becomes current.
void Table::readAllAgain()
{
    m_store->rows().open();
    Q_EMIT rowsReset();
    setCurrent(positionOfCurrentRecord());
    // A large table opens on an estimate; the desks told together count at different moments.
    m_store->startCountWithin(countSpread);
}
