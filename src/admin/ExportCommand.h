#pragma once

#include "Command.h"

#include <QCoreApplication>

// export: writes the attendance table as csv or xlsx.
class ExportCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(ExportCommand)

public:
    QString name() const override { return QStringLiteral("export"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;
};
