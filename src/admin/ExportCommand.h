#pragma once

#include "Command.h"

// export: writes the attendance table as csv or xlsx.
class ExportCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("export"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;
};
