/*
 * Defines, once for the program, the category that AdminLog.h declares.
 */
#include "AdminLog.h"

Q_LOGGING_CATEGORY(lcAdmin, "kaoqin.admin", QtWarningMsg)
