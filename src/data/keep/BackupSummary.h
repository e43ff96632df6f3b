#pragma once

#include "KaoqinError.h"

#include <QString>

// What a backup holds: its rows, its history's entries and the head of their chain (the
// last entry's number and hash), which later histories must continue.
struct BackupSummary
{
    QString path;
    qint64 rows = 0;
    qint64 entries = 0;
    qint64 headEntry = 0; // 0: no entry
    QString headHash;
};

// A backup that cannot be made, or a file that is refused as a backup; nothing was
// changed then.
class BackupError : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("BackupError"); }
};
