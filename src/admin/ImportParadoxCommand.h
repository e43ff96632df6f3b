#pragma once

#include "Command.h"
#include "ParadoxImport.h"

#include <QCoreApplication>

// import-paradox: copies the old program's Paradox table into the table of kq.
class ImportParadoxCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(ImportParadoxCommand)

public:
    QString name() const override { return QStringLiteral("import-paradox"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;

private:
    // Reports what the table holds and every problem; writes nothing. 1 when problems were found.
    int dryRun(const ParadoxImport::Options &options);
};
