/*
 * Defines the log category with warnings as its default threshold, so the timing messages logged
 * at info level need a logging rule to appear.
 */
#include "OfficeLog.h"

Q_LOGGING_CATEGORY(lcOffice, "kaoqin.office", QtWarningMsg)
