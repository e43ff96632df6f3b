#pragma once

#include <QLoggingCategory>

// The report window's log: reports computed, exports written or stopped.
Q_DECLARE_LOGGING_CATEGORY(lcOffice)
