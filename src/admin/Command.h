#pragma once

#include <QString>
#include <QStringList>

// One subcommand of kaoqin-admin. run() returns the exit code; it throws UsageError for
// arguments it does not take, RefusedInput for input it will not store, and KaoqinError
// for anything that failed.
class Command
{
public:
    virtual ~Command() = default;

    virtual QString name() const = 0;
    // One line for the help text.
    virtual QString summary() const = 0;
    virtual int run(const QStringList &arguments) = 0;

protected:
    void requireNoArguments(const QStringList &arguments) const;
};
