#include "AdminTool.h"

#include <QCoreApplication>

#include <sys/stat.h>

int main(int argc, char *argv[])
{
    // Everything the tool creates (folders, ini files, the database) is for its owner only.
    umask(077);
    QCoreApplication app(argc, argv);
    return AdminTool().run(QCoreApplication::arguments().mid(1));
}
