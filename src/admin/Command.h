#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// One subcommand of kaoqin-admin. run() returns the exit code; it throws UsageError for
// arguments it does not take, RefusedInput for input it will not store, and KaoqinError
// for anything that failed.
class Command
{
    Q_DECLARE_TR_FUNCTIONS(Command)

public:
    virtual ~Command() = default;

    virtual QString name() const = 0;
    // One line for the help text.
    virtual QString summary() const = 0;
    virtual int run(const QStringList &arguments) = 0;
    // Whether the command draws (fonts, a painter) and so needs a QGuiApplication.
    virtual bool needsGui(const QStringList &arguments) const
    {
        Q_UNUSED(arguments)
        return false;
    }

protected:
    void requireNoArguments(const QStringList &arguments) const;
    // Parses options with the parser; throws UsageError for an unknown option, a
    // missing value or more positional arguments than maxPositional.
    void parse(QCommandLineParser &parser, const QStringList &arguments, qsizetype maxPositional = 0) const;
    // The value of an option that takes one of the choices; throws UsageError otherwise.
    QString choice(const QCommandLineParser &parser, const QString &option, const QStringList &choices) const;
};
