#include "OtherDesks.h"

#include "ChangeWatch.h"
#include "ChangeWatches.h"
#include "Connection.h"
#include "KaoqinError.h"
#include "RowWindow.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// A change of any row reaches every desk at once; their reads are spread over this long.
constexpr int rereadSpreadMs = 500;
constexpr std::chrono::milliseconds retryAfterFailedRead{2000};
} // namespace

OtherDesks::OtherDesks(Connection &connection, const QString &table, RowWindow &rows, const StoredTable &stored,
                       Show show)
    : m_connection(connection)
    , m_rows(rows)
    , m_stored(stored)
    , m_show(std::move(show))
    , m_watch(ChangeWatches::create(connection, table))
{
    connect(m_watch.get(), &ChangeWatch::changed, this, &OtherDesks::postShowing);
    m_watch->start();
}

OtherDesks::~OtherDesks() = default;

QString OtherDesks::method() const
{
    return m_watch->method();
}

bool OtherDesks::hasChanges() const
{
    return m_watch->hasChanges();
}

// Many notices in one pass of the event loop are shown together.
void OtherDesks::postShowing()
{
    if (!std::exchange(m_showingPosted, true))
        QMetaObject::invokeMethod(this, [this] {
            m_showingPosted = false;
            showWaiting();
        }, Qt::QueuedConnection);
}

void OtherDesks::release()
{
    if (m_holds > 0 && --m_holds == 0 && hasChanges())
        postShowing();
}

bool OtherDesks::showNow()
{
    m_watch->checkNow();
    if (!hasChanges() || isHeld())
        return false;
    show(m_watch->take());
    return true;
}

void OtherDesks::showWaiting()
{
    if (isHeld() || !hasChanges())
        return;
    // Never waits to connect again: after a loss the next command reads everything anew.
    if (m_connection.isLost())
        return;
    // A hundred desks told of an import or a reconnect do not all read at the same moment.
    if (m_rereadWaiting)
        return;
    if (m_watch->hasChangesForEveryDesk() && !std::exchange(m_rereadTurnCame, false)) {
        m_rereadWaiting = true;
        QTimer::singleShot(QRandomGenerator::global()->bounded(rereadSpreadMs), this, [this] {
            m_rereadWaiting = false;
            m_rereadTurnCame = true;
            showWaiting();
        });
        return;
    }
    m_rereadTurnCame = false;
    Connection::PassiveReads passive(m_connection);
    try {
        show(m_watch->take());
    } catch (const DatabaseError &) {
        // The next command reports the store's trouble. An idle desk reads everything
        // again after a pause, or once its connection is made again.
        QTimer::singleShot(retryAfterFailedRead, this, [this] { m_watch->giveBack(TableChanges::everything()); });
    }
}

void OtherDesks::show(const TableChanges &changes)
{
    m_show(place(changes, m_rows, m_stored));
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
