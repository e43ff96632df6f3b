#pragma once

#include <QString>
#include <QStringList>

// The kinds of change the history records: the attendance window's commands, the
// unlocked grid's writes, the import, an entry undone and a backup restored. Nothing else
// is taken from a desk.
namespace HistoryKinds {

inline const QStringList all{QStringLiteral("register"), QStringLiteral("stamp"),  QStringLiteral("total"),
                             QStringLiteral("edit"),     QStringLiteral("insert"), QStringLiteral("delete"),
                             QStringLiteral("import"),   QStringLiteral("revert"), QStringLiteral("restore")};

// The list as SQL string literals, "'register', 'stamp', ...".
inline QString sqlList()
{
    QStringList quoted;
    for (const QString &kind : all)
        quoted << u'\'' + kind + u'\'';
    return quoted.join(QStringLiteral(", "));
}

} // namespace HistoryKinds
