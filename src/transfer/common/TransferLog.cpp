/*
 * Defines the category the header declares, with warnings as its lowest enabled level.
 */
#include "TransferLog.h"

Q_LOGGING_CATEGORY(lcTransfer, "kaoqin.transfer", QtWarningMsg)
