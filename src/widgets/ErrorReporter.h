#pragma once

#include <QString>

#include <exception>

// Shows the errors that left event handlers: a stop box with one OK button, captioned
// with the application title. A report is queued and its box shown from the event loop,
// once the handler and Qt's frames around it have returned, never in the middle of Qt's
// own processing. While a box for a message is queued or shown, the same message is not
// queued again, so a cascade of one failure gives one box.
//
// It shows the errors of the attendance and unlock windows' handlers, which the
// HandlerGuard hands over. Two other boxes have jobs of their own: ApplicationErrorBox
// reports a failure to start, before any window exists, and the program ends after it;
// the report window (ReportWindow::showError) shows its failed reports, exports and
// prints in a box of its own, captioned with its title and modal over it.
class ErrorReporter
{
public:
    // The box text: the message with a period, unless it already ends in one or in a
    // character that sorts below it.
    static QString boxText(const QString &message);

    static void report(const QString &message);
    // The exception's text; for our errors, the message.
    static void report(const std::exception &error);

    // A report is waiting for its box, or a box is shown.
    static bool isBusy();

private:
    static void showQueued();
};
