#pragma once

#include "HistoryLines.h"

#include <QList>
#include <QString>

class Connection;

// A line of the report window's change history: the history's line with its values in
// the form the attendance window shows them (times without the stored milliseconds),
// the kind of change in words, and the date of the class the record holds.
struct HistoryRow
{
    HistoryLine line;
    QString kind;
    QString classDate;
};

namespace ChangeRows {

// The changes to the records with this name, newest first, as kaoqin-admin history
// --name finds them. A record's class date is the one the change wrote (or removed),
// else the one it holds now. Throws DatabaseError.
QList<HistoryRow> read(Connection &connection, const QString &name);

} // namespace ChangeRows
