/*
 * Holds the argument checks that the subcommands share; a refusal is a UsageError whose text
 * begins with the command's name.
 */
#include "Command.h"

#include "UsageError.h"

#include <QCommandLineParser>

void Command::requireNoArguments(const QStringList &arguments) const
{
    if (!arguments.isEmpty())
        throw UsageError(tr("%1 takes no arguments: '%2'").arg(name(), arguments.first()));
}

void Command::parse(QCommandLineParser &parser, const QStringList &arguments, qsizetype maxPositional) const
{
    // QCommandLineParser skips the first element as the program's name. The command's name fills
    // that place; without it the first real argument would be lost.
    if (!parser.parse(QStringList{name()} + arguments))
        throw UsageError(tr("%1: %2").arg(name(), parser.errorText()));
    const QStringList positional = parser.positionalArguments();
    // The first argument too many: with maxPositional 0 it is element 0.
    if (positional.size() > maxPositional)
        throw UsageError(tr("%1 does not take '%2'").arg(name(), positional.at(maxPositional)));
}

QString Command::choice(const QCommandLineParser &parser, const QString &option, const QStringList &choices) const
{
    // The first choice is the default, so the order of the caller's list matters.
    if (!parser.isSet(option))
        return choices.first();
    const QString value = parser.value(option);
    if (!choices.contains(value))
        throw UsageError(tr("%1: --%2 takes %3, not '%4'")
                             .arg(name(), option, choices.join(QStringLiteral(", ")), value));
    return value;
}
