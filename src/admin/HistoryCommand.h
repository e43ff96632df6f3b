#pragma once

#include "Command.h"

#include <QDate>

#include <optional>

class QCommandLineParser;

// history: the changes to the attendance table, newest first, each changed field with
// its value before and after, as text or csv.
class HistoryCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("history"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;

private:
    std::optional<QDate> date(const QCommandLineParser &parser, const QString &option) const;
};
