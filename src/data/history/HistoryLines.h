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
    qint64 reverts = 0; // a revert's: the entry it undid; 0: none
};

namespace HistoryLines {

// fields: the table's fields in their order, which the lines follow. Every text is shown().
QList<HistoryLine> of(const HistoryEntry &entry, const QStringList &fields);

// A stored text as one line that says what it holds: control characters as their
// pictures (␊ for a line feed, ␉ for a tab), invisible format characters (a direction
// override) as <U+202E>, so that no value can break a line or forge one.
QString shown(const QString &text);

} // namespace HistoryLines
