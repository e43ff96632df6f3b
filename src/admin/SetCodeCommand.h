#pragma once

#include "Command.h"
#include "UnlockSettings.h"

#include <QCoreApplication>

// set-code / set-second-code: reads a new code and stores its hash in kaoqin.ini.
class SetCodeCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(SetCodeCommand)

public:
    explicit SetCodeCommand(UnlockSettings::Key key);

    QString name() const override;
    QString summary() const override;
    int run(const QStringList &arguments) override;

private:
    UnlockSettings::Key m_key;
};
