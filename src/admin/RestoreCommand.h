#pragma once

#include "Command.h"

// restore FILE [--replace]: puts a backup into the table of kq and its history, SQLite or
// PostgreSQL, after checking the file; a table that holds rows is replaced only with
// --replace, and backed up first.
class RestoreCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(RestoreCommand)

public:
    QString name() const override { return QStringLiteral("restore"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;
};
