#pragma once

#include <QString>

// Where a change comes from, as the history records it: this machine's host name and
// the operating-system user running the program.
struct DeskIdentity
{
    QString host;
    QString osUser;

    static const DeskIdentity &ofThisProcess();
};
