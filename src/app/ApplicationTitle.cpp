/*
 * Makes the program's title from its path; a file name that begins with a dot gives an empty
 * title.
 */
#include "ApplicationTitle.h"

#include <QFileInfo>

QString ApplicationTitle::fromProgramPath(const QString &programPath)
{
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}
