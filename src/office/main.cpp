/*
 * Starts the application, installs the translations before the window is built, and returns the
 * event loop's exit code.
 */
#include "ReportWindow.h"
#include "Translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kaoqin-report"));
    QApplication::setDesktopFileName(QStringLiteral("kaoqin-report"));
    Translations::install();
    ReportWindow window;
    window.show();
    return QApplication::exec();
}
