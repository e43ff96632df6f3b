#include "ErrorReporter.h"

#include "KaoqinError.h"

#include <QApplication>
#include <QMessageBox>

QString ErrorReporter::boxText(const QString &message)
{
    if (message.isEmpty() || message.back() <= u'.')
        return message;
    return message + u'.';
}

void ErrorReporter::show(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), boxText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void ErrorReporter::report(const KaoqinError &error)
{
    show(error.message());
}

void ErrorReporter::report(const std::exception &error)
{
    show(QString::fromUtf8(error.what()));
}
