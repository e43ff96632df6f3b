#pragma once

#include "HistoryChain.h"

#include <QList>
#include <QString>
#include <QStringList>

// An entry of the history as the lines a person reads: one per field it changed, its
// value before and after side by side.
struct HistoryLine
{
    qint64 entry = 0; // the entry's number, which revert takes
    QString when;   // local time
    QString desk;   // "host/user", with the database role when there is one, or "unknown desk"
    QString action;
    QString record;
    QString field;
    QString before;
    QString after;
};

namespace HistoryLines {

// fields: the table's fields in their order, which the lines follow.
QList<HistoryLine> of(const HistoryEntry &entry, const QStringList &fields);

} // namespace HistoryLines
