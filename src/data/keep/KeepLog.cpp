/*
 * Defines a logging category whose info messages stay silent until a logging rule enables them.
 */
#include "KeepLog.h"

Q_LOGGING_CATEGORY(lcKeep, "kaoqin.keep", QtWarningMsg)
