#pragma once

#include "Command.h"

// check: opens the attendance table as the program does and reports the unlock settings.
class CheckCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("check"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;

private:
    bool checkTable() const;
    bool checkUnlockCodes() const;
};
