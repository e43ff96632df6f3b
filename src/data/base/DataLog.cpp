/*
 * Defines the data layer's log category, silent below warnings by default.
 */
#include "DataLog.h"

Q_LOGGING_CATEGORY(lcData, "kaoqin.data", QtWarningMsg)
