/*
 * Defines the widgets' logging category, with messages below warning level off by default.
 */
#include "WidgetsLog.h"

Q_LOGGING_CATEGORY(lcWidgets, "kaoqin.widgets", QtWarningMsg)
