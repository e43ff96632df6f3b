#pragma once

#include <QString>

// The kind of change a write makes, as the history records it: what the statement does
// (insert, edit, delete), or the command that made it.
enum class ChangeKind { Insert, Edit, Delete, Register, Stamp, Total, Import };

// The kind's word in the history ("register").
inline QString changeKindText(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Insert: return QStringLiteral("insert");
    case ChangeKind::Edit: return QStringLiteral("edit");
    case ChangeKind::Delete: return QStringLiteral("delete");
    case ChangeKind::Register: return QStringLiteral("register");
    case ChangeKind::Stamp: return QStringLiteral("stamp");
    case ChangeKind::Total: return QStringLiteral("total");
    case ChangeKind::Import: return QStringLiteral("import");
    }
    return {};
}
