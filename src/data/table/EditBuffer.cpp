/*
 * Keeps a row's values twice, as edited and as read. post() hands both to the store, and a refusal
 * fetches the row's present state for the next revert() to load.
 */
#include "EditBuffer.h"

void EditBuffer::load(const StoredRow &row)
{
    m_key = row.key;
    m_values = row.values;
    m_original = row.values;
    m_modified = false;
    m_storedNow.reset();
}

void EditBuffer::startNew(QList<QVariant> values)
{
    m_key.reset();
    m_values = std::move(values);
    m_original = m_values;
    m_modified = false;
    m_storedNow.reset();
}

void EditBuffer::clear(qsizetype fields)
{
    startNew(QList<QVariant>(fields, QVariant()));
}

void EditBuffer::set(int field, const QVariant &stored)
{
    m_values[field] = stored;
    m_modified = true;
}

bool EditBuffer::post(StoredTable &stored, ChangeKind kind)
{
    // A modified row needs a key here, which one from startNew() lacks; an unmodified row succeeds
    // without touching the store.
    if (m_modified) {
        if (!stored.update(*m_key, m_values, m_original, kind)) {
            m_storedNow = stored.fetch(*m_key);
            return false;
        }
        m_original = m_values;
    }
    m_modified = false;
    return true;
}

std::optional<StoredRow> EditBuffer::revert()
{
    // Taken out, so one refusal serves one revert; if the fetch found no row, the values as read
    // come back.
    std::optional<StoredRow> storedNow = std::exchange(m_storedNow, std::nullopt);
    if (storedNow) {
        load(*storedNow);
    } else {
        m_values = m_original;
        m_modified = false;
    }
    return storedNow;
}
