#pragma once

#include "StoredTable.h"

#include <QList>
#include <QVariant>

#include <optional>

// The row being edited or inserted, in the store's form: its key (none for a new row),
// the values as read and the values as edited. The post is optimistic: the row is
// written only where the store still holds what was read.
class EditBuffer
{
public:
    // A stored row, untouched.
    void load(const StoredRow &row);
    // A new row of these (empty) values; no key yet.
    void startNew(QList<QVariant> values);
    // No row: fields empty values and no key.
    void clear(qsizetype fields);

    const std::optional<qint64> &key() const { return m_key; }
    const QList<QVariant> &values() const { return m_values; }
    const QVariant &value(int field) const { return m_values.at(field); }
    bool isEmpty() const { return m_values.isEmpty(); }
    StoredRow row() const { return StoredRow{m_key.value_or(0), m_values}; }

    void set(int field, const QVariant &stored);
    bool isModified() const { return m_modified; }

    // Writes the edited values over the stored row when it still holds what was read,
    // then the row counts as read as it is now. False when another program changed or
    // deleted it since: what the store holds now is kept for revert(). Throws
    // DatabaseError when the store fails. The history records the change as kind.
    bool post(StoredTable &stored, ChangeKind kind = ChangeKind::Edit);
    // Back to the values read; after a refused post, to what the store holds now, which
    // is returned so that the rows shown can take it.
    std::optional<StoredRow> revert();

private:
    std::optional<qint64> m_key;
    QList<QVariant> m_original;
    QList<QVariant> m_values;
    bool m_modified = false;
    std::optional<StoredRow> m_storedNow;
};
