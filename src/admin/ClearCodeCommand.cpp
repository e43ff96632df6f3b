/*
 * Removes one unlock code from the settings. The key given to the constructor decides the
 * command's name, its help text and its messages, so that one class can serve more than one code.
 */
#include "ClearCodeCommand.h"

#include "CodeTitle.h"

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
    return tr("Remove the %1").arg(codeTitle(m_key));
}

int ClearCodeCommand::run(const QStringList &arguments)
{
    requireNoArguments(arguments);
    UnlockSettings settings;
    // An unset code is no error: running the command twice gives 0 both times.
    if (!settings.value(m_key)) {
        Console::out(tr("No %1 is set in %2; nothing to remove.").arg(codeTitle(m_key), settings.path()));
        return 0;
    }
    settings.remove(m_key);
    Console::out(tr("The %1 is removed from %2.").arg(codeTitle(m_key), settings.path()));
    return 0;
}
