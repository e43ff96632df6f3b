#pragma once

#include "StoredTable.h"

#include <QList>

#include <optional>

// One step of a change of the rows a Table shows. The row window describes its changes
// as steps (RowWindow::insertion for this desk's insert, OtherDesks::place for others'
// changes) and takes each step when the Table shows it: between the views' "about to"
// and "done" signals, so that a view reads the rows as they were before and as they are
// after, never half-way.
struct RowChange
{
    enum class Kind {
        Updated,    // the row at position reads row now; without one, its edit buffer changed
        Removed,    // the stored row at position goes
        Inserted,   // this desk's new row takes position (after the rows others inserted)
        Appended,   // rows others inserted after the last key, up to maxKey
        NewRow,     // the row being inserted appears at position; it is not stored yet
        NewRowGone, // the row being inserted leaves position (abandoned, or stored elsewhere)
        Reset,      // the rows were read anew: views start again
    };

    Kind kind = Kind::Reset;
    qint64 position = -1;
    std::optional<StoredRow> row;
    // Inserted: what the insert found; replacesNewRow: the row being inserted at the end
    // is the stored row now, at the same place.
    StoredTable::Inserted inserted;
    bool replacesNewRow = false;
    // Appended.
    qint64 rows = 0;
    qint64 maxKey = 0;

    // Others inserted rows besides this desk's: their positions are not known.
    bool othersInserted() const { return inserted.othersBefore > 0 || inserted.othersAfter > 0; }

    static RowChange at(Kind kind, qint64 pos)
    {
        RowChange change;
        change.kind = kind;
        change.position = pos;
        return change;
    }
    static RowChange updated(qint64 pos, std::optional<StoredRow> row = std::nullopt)
    {
        RowChange change = at(Kind::Updated, pos);
        change.row = std::move(row);
        return change;
    }
    static RowChange appended(qint64 rows, qint64 maxKey)
    {
        RowChange change = at(Kind::Appended, -1);
        change.rows = rows;
        change.maxKey = maxKey;
        return change;
    }
    static RowChange reset() { return {}; }
};

using RowChanges = QList<RowChange>;
