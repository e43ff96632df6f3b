/*
 * Keeps a variable's earlier value and whether it was set at all, and puts that state back on
 * destruction; guards for one name must therefore end in reverse order.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets an environment variable for the life of the guard.
struct ScopedEnvironment
{
    ScopedEnvironment(const char *name, const QByteArray &value)
        : name(name)
        , had(qEnvironmentVariableIsSet(name))
        , old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    // Kept as a bare pointer, so the name must outlive the guard, as a string literal does.
    const char *name;
    bool had;
    QByteArray old;
};
