#pragma once

#include <QLoggingCategory>

// The data layer's log: connections, counts, refused writes. Warnings show by default;
// QT_LOGGING_RULES="kaoqin.data.info=true" shows the rest.
Q_DECLARE_LOGGING_CATEGORY(lcData)
