#pragma once

#include "Command.h"
#include "UnlockSettings.h"

#include <QCoreApplication>

// clear-second-code: removes a code from kaoqin.ini, so that nothing matches it.
class ClearCodeCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(ClearCodeCommand)

public:
    explicit ClearCodeCommand(UnlockSettings::Key key);

    QString name() const override;
    QString summary() const override;
    int run(const QStringList &arguments) override;

private:
    UnlockSettings::Key m_key;
};
