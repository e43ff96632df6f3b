#pragma once

#include "Command.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

// kaoqin-admin's command line: picks the subcommand, prints help and usage errors, and
// turns what a command throws into a message and an exit code (2 usage or refused input, 1 failure).
class AdminTool
{
    Q_DECLARE_TR_FUNCTIONS(AdminTool)

public:
    AdminTool();
    ~AdminTool();

    // arguments without the program name.
    int run(const QStringList &arguments);
    // Whether the command line asks for drawing, which needs a QGuiApplication.
    bool needsGui(const QStringList &arguments) const;
    QString helpText() const;

private:
    int usageError(const QString &message) const;
    Command *find(const QString &name) const;

    std::vector<std::unique_ptr<Command>> m_commands;
};
