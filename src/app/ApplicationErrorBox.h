#pragma once

#include <QString>

#include <exception>

// The box that reports an error raised while the windows are being created, before
// there is a window to own it; the program ends after it.
class ApplicationErrorBox
{
public:
    // "Exception <kind> in module <module> at <address>.\n<message>", the message with
    // the error reporter's period.
    static QString text(const QString &kind, const QString &module, quintptr address, const QString &message);

    // Where start-up runs, relative to the program's load address: the same for every
    // run of one build.
    static quintptr startupAddress();

    // The error's kind: the class name of one of our errors, else the exception's type.
    static QString kind(const std::exception &error);

    // Shows the box for an error, task-modal and without owner, and waits for OK.
    static void show(const std::exception &error, const QString &module);
};
