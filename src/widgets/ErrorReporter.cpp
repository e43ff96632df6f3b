/*
 * Collects messages in one shared Reports record and shows them one box at a time. report queues a
 * message and schedules a single showQueued call, whose loop empties the queue, including messages
 * that arrive while a box is open.
 */
#include "ErrorReporter.h"

#include "WidgetsLog.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

namespace {

struct Reports
{
    QStringList queued;
    QString shown; // the message whose box is open
    bool showing = false;
    bool scheduled = false;
};

Reports &reports()
{
    static Reports instance;
    return instance;
}

} // namespace

QString ErrorReporter::boxText(const QString &message)
{
    // '!' sorts below the period, so "Stop!" stays as it is, while "Retry?" gets a period added.
    if (message.isEmpty() || message.back() <= u'.')
        return message;
    return message + u'.';
}

void ErrorReporter::report(const QString &message)
{
    Reports &r = reports();
    if ((r.showing && r.shown == message) || r.queued.contains(message))
        return;
    qCInfo(lcWidgets).noquote() << "error shown:" << message;
    r.queued.append(message);
    // Several reports before the event loop runs again share one scheduled call.
    if (!std::exchange(r.scheduled, true))
        QMetaObject::invokeMethod(QCoreApplication::instance(), &ErrorReporter::showQueued, Qt::QueuedConnection);
}

void ErrorReporter::report(const std::exception &error)
{
    report(QString::fromUtf8(error.what())); // our errors' what() is their message
}

bool ErrorReporter::isBusy()
{
    return reports().showing || !reports().queued.isEmpty();
}

void ErrorReporter::showQueued()
{
    Reports &r = reports();
    // Cleared before the loop, so a report made while a box is open can schedule again; that call
    // finds showing set and returns.
    r.scheduled = false;
    if (r.showing)
        return; // the open box's loop below shows the rest in turn
    while (!r.queued.isEmpty()) {
        r.shown = r.queued.takeFirst();
        r.showing = true;
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), boxText(r.shown),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
        r.showing = false;
        r.shown.clear();
    }
}
