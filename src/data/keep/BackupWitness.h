#pragma once

#include "BackupSummary.h"

#include <QCoreApplication>
#include <QString>

class Connection;

// A backup's chain head as a witness of the history: the table's history must still hold
// the backup's last entry, with the same hash, or have been restored from that backup (a
// restore entry naming its head). Entries removed from the end, or a history rebuilt since,
// fail this, which the chain alone cannot show.
class BackupWitness
{
    Q_DECLARE_TR_FUNCTIONS(BackupWitness)

public:
    struct Finding
    {
        bool continues = false;
        QString text;
    };
    // Throws DatabaseError.
    static Finding compare(Connection &connection, const QString &table, const BackupSummary &backup);
};
