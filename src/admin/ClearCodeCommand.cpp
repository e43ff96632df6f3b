#include "ClearCodeCommand.h"

#include "Console.h"

ClearCodeCommand::ClearCodeCommand(UnlockSettings::Key key)
    : m_key(key)
{
}

QString ClearCodeCommand::name() const
{
    return QStringLiteral("clear-") + UnlockSettings::keyName(m_key);
}

QString ClearCodeCommand::summary() const
{
    return QStringLiteral("Remove the %1").arg(UnlockSettings::title(m_key));
}

int ClearCodeCommand::run(const QStringList &arguments)
{
    requireNoArguments(arguments);
    UnlockSettings settings;
    if (!settings.value(m_key)) {
        Console::out(QStringLiteral("No %1 is set in %2; nothing to remove.").arg(UnlockSettings::title(m_key), settings.path()));
        return 0;
    }
    settings.remove(m_key);
    Console::out(QStringLiteral("The %1 is removed from %2.").arg(UnlockSettings::title(m_key), settings.path()));
    return 0;
}
