#include "Table.h"

#include "Connection.h"
#include "DataLog.h"
#include "KaoqinError.h"
#include "RowWindow.h"
#include "TableStore.h"

// The Table's movements: to a position, to the ends and by one; the placing of the
// current row after the rows were counted or read again, and the recovery after a lost
// connection.

// A command after a lost connection connects again first (or fails at once) and reads
// the rows anew: a write given up for lost may have been stored after all, and others
// may have written meanwhile. The views then show what is stored.
void Table::resumeAfterLoss()
{
    if (!m_store->resume())
        return;
    const qint64 count = m_store->rows().count();
    switch (m_state) {
    case State::Browse: {
        const qint64 pos = positionOfCurrentRecord();
        show({RowChange::reset()});
        setCurrent(pos);
        break;
    }
    case State::Edit:
        m_current = m_store->rows().positionOfKey(*m_buffer.key());
        show({RowChange::reset()});
        Q_EMIT currentChanged(m_current);
        break;
    case State::Insert:
        // The views take the row being inserted in with the reset.
        m_current = std::min(m_current, count);
        show({RowChange::reset()});
        Q_EMIT currentChanged(m_current);
        break;
    case State::Inactive:
        break;
    }
}

void Table::countExactly()
{
    requireOpen();
    if (m_store->rows().isCountExact())
        return;
    if (m_store->rows().countExactly())
        afterRecount();
}

void Table::startCount()
{
    requireOpen();
    m_store->startCount();
}

bool Table::isCounting() const
{
    return m_store && m_store->isCounting();
}

void Table::counted(const StoredTable::Count &count, quint64 generation)
{
    RowWindow &rows = m_store->rows();
    if (rows.isCountExact())
        return;
    if (m_state != State::Browse) {
        m_countAfterEditing = true; // positions stay as they are under an edited row
        return;
    }
    if (generation != rows.countGeneration()) {
        startCount(); // a write of this program's came between: counted again
        return;
    }
    rows.settleCount(count, generation);
    qCInfo(lcData) << m_objectName << "counted" << count.rows << "rows";
    if (rows.takeCountChange())
        afterRecount();
    Q_EMIT countFinished();
}

// Where the current record is once the rows were read or counted again: found by its
// key, the first row when there is none.
qint64 Table::positionOfCurrentRecord() const
{
    const qint64 count = m_store->rows().count();
    if (count == 0)
        return -1;
    return m_buffer.key() ? std::min(m_store->rows().positionOfKey(*m_buffer.key()), count - 1) : 0;
}

// The current record found again by its key. Its position is counted on the server, the
// rows at positions come from the view, which may lag behind the others' inserts: a row
// found there that is not the record is never taken for it. The view is read anew and
// counted exactly, and the record is looked for again.
void Table::findCurrentRecordAgain()
{
    const auto key = m_buffer.key();
    for (int attempt = 0; attempt < 3; ++attempt) {
        setCurrent(positionOfCurrentRecord());
        if (!key || m_buffer.key() == key || !m_store->stored().fetch(*key))
            return;
        m_buffer.load(StoredRow{*key, {}});
        m_store->rows().open();
        m_store->rows().countExactly();
        show({RowChange::reset()});
    }
    fail(tr("Cannot find the current record again"));
}

void Table::afterRecount()
{
    if (!isOpen())
        return;
    show({RowChange::reset()});
    if (m_state != State::Browse)
        return;
    try {
        findCurrentRecordAgain();
    } catch (const DatabaseError &) {
        // The row stays current where it was; the next command reports the store's trouble.
        m_current = std::min(m_current, m_store->rows().count() - 1);
        Q_EMIT currentChanged(m_current);
    }
}

void Table::setCurrent(qint64 pos)
{
    // Read first: a failed read leaves the current row where it was.
    const auto row = pos >= 0 ? m_store->rows().row(pos) : std::nullopt;
    m_current = pos;
    if (row)
        m_buffer.load(*row);
    else
        m_buffer.clear(m_fields.size());
    Q_EMIT currentChanged(pos);
}

void Table::setCurrent(qint64 pos, const StoredRow &row)
{
    m_current = pos;
    m_buffer.load(row);
    Q_EMIT currentChanged(pos);
}

void Table::checkBrowseMode()
{
    if (isEditing()) {
        if (m_buffer.isModified())
            post();
        else
            cancel();
    }
}

void Table::moveTo(qint64 pos)
{
    requireOpen();
    resumeAfterLoss();
    if (pos == m_current && m_state == State::Browse)
        return;
    if (m_state == State::Insert && pos == m_current)
        return;
    const qint64 target = storedPosition(pos);
    checkBrowseMode();
    const qint64 count = m_store->rows().count();
    if (count == 0)
        return;
    const qint64 clamped = std::clamp<qint64>(target, 0, count - 1);
    if (clamped != m_current)
        setCurrent(clamped);
}

void Table::first()
{
    requireOpen();
    resumeAfterLoss();
    checkBrowseMode();
    if (m_store->rows().count() > 0 && m_current != 0)
        setCurrent(0);
}

void Table::last()
{
    requireOpen();
    resumeAfterLoss();
    checkBrowseMode();
    // Under an estimated count the last position holds the last row all the same.
    if (m_store->rows().count() > 0 && m_current != m_store->rows().count() - 1)
        setCurrent(m_store->rows().count() - 1);
}

void Table::next()
{
    requireOpen();
    resumeAfterLoss();
    if (m_current + 1 < rowCount())
        moveTo(m_current + 1);
    else
        checkBrowseMode();
}

void Table::prior()
{
    requireOpen();
    resumeAfterLoss();
    if (m_current > 0)
        moveTo(m_current - 1);
    else
        checkBrowseMode();
}
