#pragma once

#include <QLoggingCategory>

// Backups and restores: what was written where, and how long it took.
Q_DECLARE_LOGGING_CATEGORY(lcKeep)
