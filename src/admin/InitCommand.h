#pragma once

#include "Command.h"

#include <QCoreApplication>

// init: defines the database name kq in databases.ini (a SQLite database in the data
// folder) and creates the empty attendance table there. Never changes what exists.
class InitCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(InitCommand)

public:
    QString name() const override { return QStringLiteral("init"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;

private:
    void defineAlias() const;
    void createSqliteTable() const;
};
