/*
 * Keeps one object per subcommand and passes the words after the command name to the one whose
 * name() matches. run() answers help and missing or unknown commands itself; needsGui() makes the
 * same lookup without running anything. Commands report failure by throwing, and run() alone turns
 * that into console text and an exit code.
 */
#include "AdminTool.h"

#include "AdminLog.h"
#include "BackupCommand.h"
#include "CheckCommand.h"
#include "ClearCodeCommand.h"
#include "Console.h"
#include "ExportCommand.h"
#include "HistoryCommand.h"
#include "ImportParadoxCommand.h"
#include "InitCommand.h"
#include "RefusedInput.h"
#include "ReportCommand.h"
#include "RestoreCommand.h"
#include "RevertCommand.h"
#include "SetCodeCommand.h"
#include "UpgradeCommand.h"
#include "UsageError.h"

namespace {

bool isHelp(const QString &argument)
{
    return argument == u"--help" || argument == u"-h" || argument == u"help";
}

} // namespace

// The order here is the order of the help text. Two entries share the class SetCodeCommand and
// differ by key; their names must differ too, because find() stops at the first match.
AdminTool::AdminTool()
{
    using Key = UnlockSettings::Key;
    m_commands.push_back(std::make_unique<InitCommand>());
    m_commands.push_back(std::make_unique<CheckCommand>());
    m_commands.push_back(std::make_unique<UpgradeCommand>());
    m_commands.push_back(std::make_unique<SetCodeCommand>(Key::Code));
    m_commands.push_back(std::make_unique<SetCodeCommand>(Key::SecondCode));
    m_commands.push_back(std::make_unique<ClearCodeCommand>(Key::SecondCode));
    m_commands.push_back(std::make_unique<ImportParadoxCommand>());
    m_commands.push_back(std::make_unique<ExportCommand>());
    m_commands.push_back(std::make_unique<ReportCommand>());
    m_commands.push_back(std::make_unique<HistoryCommand>());
    m_commands.push_back(std::make_unique<RevertCommand>());
    m_commands.push_back(std::make_unique<BackupCommand>());
    m_commands.push_back(std::make_unique<RestoreCommand>());
}

AdminTool::~AdminTool() = default;

int AdminTool::run(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usageError(tr("no command given"));
    // Checked before the lookup, so "backup --help" and even an unknown name followed by -h print
    // the general help and return 0. A help word in third place or later goes to the command.
    if (isHelp(arguments.first()) || (arguments.size() > 1 && isHelp(arguments.at(1)))) {
        Console::out(helpText());
        return 0;
    }
    Command *command = find(arguments.first());
    if (!command)
        return usageError(tr("unknown command '%1'").arg(arguments.first()));
    qCInfo(lcAdmin) << "running" << command->name();
    try {
        const int code = command->run(arguments.mid(1));
        qCInfo(lcAdmin) << command->name() << "ended with" << code;
        return code;
    } catch (const UsageError &error) {
        // Handlers are tried from top to bottom, so the general KaoqinError stays last, where it
        // cannot take exceptions meant for a narrower handler. Exceptions of other types leave
        // run().
        return usageError(error.message());
    } catch (const RefusedInput &error) {
        qCInfo(lcAdmin).noquote() << command->name() << "refused:" << error.message();
        Console::error(QStringLiteral("kaoqin-admin: %1").arg(error.message()));
        return 2;
    } catch (const KaoqinError &error) {
        qCInfo(lcAdmin).noquote() << command->name() << "failed:" << error.message();
        Console::error(error.message());
        return 1;
    }
}

// An empty or unknown command gives false; run() then reports the mistake.
bool AdminTool::needsGui(const QStringList &arguments) const
{
    const Command *command = arguments.isEmpty() ? nullptr : find(arguments.first());
    return command && command->needsGui(arguments.mid(1));
}

QString AdminTool::helpText() const
{
    QString text = tr("Usage: kaoqin-admin <command>\n\n"
                                  "Sets up kaoqin: the database name kq with its attendance table "
                                  "and the unlock codes; brings old data in and takes data and reports out."
                                  "\n\nCommands:\n");
    // The negative width pads on the right: "backup" gets 14 spaces to fill 20 columns, while a
    // longer name is not cut.
    for (const auto &command : m_commands)
        text += QStringLiteral("  %1%2\n").arg(command->name(), -20).arg(command->summary());
    text += tr("\nOptions:\n  %1%2").arg(QStringLiteral("-h, --help"), -20).arg(tr("Show this help"));
    return text;
}

int AdminTool::usageError(const QString &message) const
{
    Console::error(tr("kaoqin-admin: %1\nTry 'kaoqin-admin --help'.").arg(message));
    return 2;
}

// The match is exact and case-sensitive. The pointer stays owned by m_commands, and null means no
// such command.
Command *AdminTool::find(const QString &name) const
{
    for (const auto &command : m_commands) {
        if (command->name() == name)
            return command.get();
    }
    return nullptr;
}
