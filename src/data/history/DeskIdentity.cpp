/*
 * Looks up the host name and the effective user's account name on the first call and returns the
 * same object from then on, for the whole process.
 */
#include "DeskIdentity.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

const DeskIdentity &DeskIdentity::ofThisProcess()
{
    static const DeskIdentity identity = [] {
        DeskIdentity desk;
        desk.host = QSysInfo::machineHostName();
        // The account itself, not $USER, which anyone can set.
        if (const passwd *entry = getpwuid(geteuid()))
            desk.osUser = QString::fromLocal8Bit(entry->pw_name);
        else
            desk.osUser = QString::number(geteuid());
        return desk;
    }();
    return identity;
}
