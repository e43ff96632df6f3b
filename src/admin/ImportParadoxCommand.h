#pragma once

#include "Command.h"

// import-paradox: copies the old program's Paradox table into the table of kq.
class ImportParadoxCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("import-paradox"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;
};
