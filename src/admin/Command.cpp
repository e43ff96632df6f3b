#include "Command.h"

#include "UsageError.h"

void Command::requireNoArguments(const QStringList &arguments) const
{
    if (!arguments.isEmpty())
        throw UsageError(QStringLiteral("%1 takes no arguments: '%2'").arg(name(), arguments.first()));
}
