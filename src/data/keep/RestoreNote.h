#pragma once

#include "BackupSummary.h"

#include <QString>

namespace RestoreNote {

// The text of the restore entry's "after": the file and its head.
QString of(const BackupSummary &backup);

} // namespace RestoreNote
