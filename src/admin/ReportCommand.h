#pragma once

#include "Command.h"

#include <QCoreApplication>
#include <QDate>

class QCommandLineParser;

// report: class hours per student, major or teacher, as text, csv or pdf.
class ReportCommand : public Command
{
    Q_DECLARE_TR_FUNCTIONS(ReportCommand)

public:
    QString name() const override { return QStringLiteral("report"); }
    QString summary() const override;
    int run(const QStringList &arguments) override;
    bool needsGui(const QStringList &arguments) const override;

private:
    void addOptions(QCommandLineParser &parser) const;
    QDate date(const QCommandLineParser &parser, const QString &option) const;
};
