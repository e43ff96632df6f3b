#pragma once

#include <QString>

// The kinds of change the history records ("register", "stamp", "edit" ...) as a person
// reads them, in the installed translation: 登记, 上课, 下课, 合计, 修改 and so on. One
// place for the report window's history and kaoqin-admin's.
namespace ChangeKindNames {

// Which stamp a "stamp" entry was: it changes the class start or the class end.
enum class Stamp { Unknown, ClassStart, ClassEnd };

// A kind this version does not know reads as it is stored.
QString of(const QString &kind, Stamp stamp = Stamp::Unknown);
// The same for an entry: a revert's with the number of the entry it undid ("reverts #12").
QString ofEntry(const QString &kind, qint64 reverts, Stamp stamp = Stamp::Unknown);

} // namespace ChangeKindNames
