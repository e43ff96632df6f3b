#pragma once

#include "Command.h"

#include <memory>

class Connection;

// upgrade: applies to the database of kq every upgrade step it still needs, each on
// its own; what is already there is left as it is.
class UpgradeCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("upgrade"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;

    // Applies the steps a table just created needs (init). Throws DatabaseError.
    static void applyAll(Connection &connection);
};
