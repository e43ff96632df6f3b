#pragma once

#include <QLoggingCategory>

// kaoqin-admin's log: the commands run and how they ended. Warnings show by default;
// QT_LOGGING_RULES="kaoqin.admin.info=true" shows the rest.
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)
