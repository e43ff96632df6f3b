// Table's part in showing what other desks changed (OtherDesks notices them and finds
// their places), and in a view's open cell editor, which holds them back.
#include "Table.h"

#include "ChangeWatch.h"
#include "Connection.h"
#include "KaoqinError.h"
#include "OtherDesks.h"
#include "RowWindow.h"
#include "TableStore.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace {
// A change of any row reaches every desk at once; their reads are spread over this long.
constexpr int rereadSpreadMs = 500;
constexpr std::chrono::milliseconds countSpread{5000};
constexpr std::chrono::milliseconds retryAfterFailedRead{2000};
} // namespace

void Table::followOthers()
{
    requireOpen();
    if (m_others)
        return;
    auto others = std::make_unique<OtherDesks>(m_store->connection(), m_tableName);
    connect(others.get(), &OtherDesks::waiting, this, &Table::showOthersChanges);
    m_others = std::move(others);
}

QString Table::changeWatchMethod() const
{
    return m_others ? m_others->method() : QString();
}

bool Table::hasOthersChangesWaiting() const
{
    return m_others && m_others->hasChanges();
}

void Table::openEditor(std::function<bool()> commit)
{
    if (!m_openEditor && m_others)
        m_others->hold();
    m_openEditor = std::move(commit);
}

void Table::closeEditor()
{
    if (!std::exchange(m_openEditor, nullptr))
        return;
    if (m_others)
        m_others->release();
}

bool Table::commitOpenEditor()
{
    return !m_openEditor || m_openEditor();
}

// From the event loop: shows what the watch noticed, unless a row is being edited or a
// view holds the changes; they stay with the watch until then.
void Table::showOthersChanges()
{
    if (!isOpen() || !m_others || m_state != State::Browse || m_others->isHeld() || !m_others->hasChanges())
        return;
    // Never waits to connect again: after a loss the next command reads everything anew.
    if (m_store->connection().isLost())
        return;
    // A hundred desks told of an import or a reconnect do not all read at the same moment.
    if (m_rereadWaiting)
        return;
    if (m_others->hasChangesForEveryDesk() && !std::exchange(m_rereadTurnCame, false)) {
        m_rereadWaiting = true;
        QTimer::singleShot(QRandomGenerator::global()->bounded(rereadSpreadMs), this, [this] {
            m_rereadWaiting = false;
            m_rereadTurnCame = true;
            showOthersChanges();
        });
        return;
    }
    m_rereadTurnCame = false;
    Connection::PassiveReads passive(m_store->connection());
    try {
        applyOthersChanges(m_others->take());
    } catch (const DatabaseError &) {
        // The next command reports the store's trouble. An idle desk reads everything
        // again after a pause, or once its connection is made again.
        QTimer::singleShot(retryAfterFailedRead, this, [this] {
            if (m_others)
                m_others->giveBack(TableChanges::everything());
        });
    }
}

void Table::applyOthersChanges(const TableChanges &changes)
{
    if (const auto placed = OtherDesks::place(changes, m_store->rows(), m_store->stored()))
        showPlaced(*placed);
    else
        readAllAgain();
    Q_EMIT othersChangesShown();
}

// Others' changes whose places are known: only the changed rows held were read.
void Table::showPlaced(const RowChanges &placed)
{
    const Shown shown = show(placed);
    const qint64 count = m_store->rows().count();
    if (shown.currentGone || m_current < 0 || m_current >= count)
        setCurrent(count == 0 ? -1 : std::clamp<qint64>(m_current, 0, count - 1));
    else if (shown.currentMoved)
        Q_EMIT currentChanged(m_current);
}

// Anything may have changed: the rows are read anew and the current record is found by
// its key; when it was deleted, the row after it (or the last) becomes current.
void Table::readAllAgain()
{
    m_store->rows().open();
    show({RowChange::reset()});
    findCurrentRecordAgain();
    // A large table opens on an estimate; the desks told together count at different moments.
    m_store->startCountWithin(countSpread);
}
