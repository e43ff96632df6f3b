/*
 * Turns the stored word of a change into the word shown to a person, in the installed translation.
 * Stored words are compared as text, and one that matches nothing comes back unchanged. A revert
 * with a known target is worded by ofEntry() itself, which hands everything else to of().
 */
#include "ChangeKindNames.h"

#include <QCoreApplication>

#include <array>
#include <utility>

QString ChangeKindNames::of(const QString &kind, Stamp stamp)
{
    if (kind == u"stamp") {
        switch (stamp) {
        case Stamp::ClassStart: return QCoreApplication::translate("ChangeKindNames", "class start");
        case Stamp::ClassEnd: return QCoreApplication::translate("ChangeKindNames", "class end");
        case Stamp::Unknown: return QCoreApplication::translate("ChangeKindNames", "stamp");
        }
    }
    // QT_TRANSLATE_NOOP only marks the text for translation. The look-up happens at each call, so
    // this static table is not tied to the language in use when it was built.
    static const std::array<std::pair<const char *, const char *>, 8> names{{
        {"register", QT_TRANSLATE_NOOP("ChangeKindNames", "register")},
        {"total", QT_TRANSLATE_NOOP("ChangeKindNames", "total")},
        {"edit", QT_TRANSLATE_NOOP("ChangeKindNames", "edit")},
        {"insert", QT_TRANSLATE_NOOP("ChangeKindNames", "insert")},
        {"delete", QT_TRANSLATE_NOOP("ChangeKindNames", "delete")},
        {"import", QT_TRANSLATE_NOOP("ChangeKindNames", "import")},
        {"restore", QT_TRANSLATE_NOOP("ChangeKindNames", "restore")},
        {"revert", QT_TRANSLATE_NOOP("ChangeKindNames", "revert")},
    }};
    for (const auto &[stored, shown] : names) {
        if (kind == QLatin1StringView(stored))
            return QCoreApplication::translate("ChangeKindNames", shown);
    }
    return kind;
}

QString ChangeKindNames::ofEntry(const QString &kind, qint64 reverts, Stamp stamp)
{
    // Without a number (0), a revert falls through to the table and reads as plain "revert".
    if (kind == u"revert" && reverts > 0)
        return QCoreApplication::translate("ChangeKindNames", "reverts #%1").arg(reverts);
    return of(kind, stamp);
}
