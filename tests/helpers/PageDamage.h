#pragma once

#include <QString>

// Damages a SQLite database file the way a bad disk sector would: one page of table
// rows near the middle of the file overwritten with garbage. The file must not be open.
struct PageDamage
{
    qint64 page = 0;       // 1-based, as SQLite counts
    qint64 pageSize = 0;
    qint64 firstRowid = 0; // the rows that were on it
    qint64 lastRowid = 0;

    // Throws std::runtime_error when the file has no such page beyond the first.
    static PageDamage inMiddle(const QString &databasePath);
    // The first page of the list of free pages (a table was dropped); throws when the
    // file has no free page.
    static PageDamage inFreeList(const QString &databasePath);
};
