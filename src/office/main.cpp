#include "ReportWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kaoqin-report"));
    QApplication::setDesktopFileName(QStringLiteral("kaoqin-report"));
    ReportWindow window;
    window.show();
    return QApplication::exec();
}
