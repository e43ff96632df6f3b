#pragma once

#include <QString>

#include <exception>

class KaoqinError;

// Shows an error that left an event handler: a stop box with one OK button, captioned
// with the application title. The only place that shows errors.
class ErrorReporter
{
public:
    // The box text: the message with a period, unless it already ends in one or in a
    // character that sorts below it.
    static QString boxText(const QString &message);

    static void show(const QString &message);
    static void report(const KaoqinError &error);
    static void report(const std::exception &error);
};
