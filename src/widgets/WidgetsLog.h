#pragma once

#include <QLoggingCategory>

// The widgets' log: errors shown in boxes. Warnings show by default;
// QT_LOGGING_RULES="kaoqin.widgets.info=true" shows the rest.
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
