#pragma once

#include "Command.h"

// revert ENTRY: undoes one change of the history of kq (its number as history shows it),
// as a change of its own recorded with kind revert.
class RevertCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(RevertCommand)

public:
    QString name() const override { return QStringLiteral("revert"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;
};
