// Table's part in showing what other desks changed (OtherDesks notices them and finds
// their places), and in a view's open cell editor, which holds them back.
#include "Table.h"

#include "OtherDesks.h"
#include "RowWindow.h"
#include "TableStore.h"

namespace {
// The desks told together count at different moments.
constexpr std::chrono::milliseconds countSpread{5000};
} // namespace

void Table::followOthers()
{
    requireOpen();
    if (m_others)
        return;
    m_others = std::make_unique<OtherDesks>(m_store->connection(), m_tableName, m_store->rows(), m_store->stored(),
                                            [this](const std::optional<RowChanges> &placed) { showOthersChanges(placed); });
    // A row in editing and an open editor hold the changes, as they would have.
    if (isEditing())
        m_others->hold();
    if (m_openEditor)
        m_others->hold();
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

// What OtherDesks found: shown where the places are known, else everything is read anew.
void Table::showOthersChanges(const std::optional<RowChanges> &placed)
{
    if (placed)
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
    // A large table opens on an estimate.
    m_store->startCountWithin(countSpread);
}
