#pragma once

#include <QLoggingCategory>

// The log of import, export and reports: what was written. Warnings show by default;
// QT_LOGGING_RULES="kaoqin.transfer.info=true" shows the rest.
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
