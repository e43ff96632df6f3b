#pragma once

#include "UpgradeStep.h"

#include <QCoreApplication>

// The triggers by which the desks of a PostgreSQL server learn at once of each other's
// changes to the attendance table (PostgresChangeTrigger). Without them desks poll every
// two seconds. Nothing to do on SQLite, whose desks need no triggers.
class ChangeNoticeUpgrade : public UpgradeStep
{
    Q_DECLARE_TR_FUNCTIONS(ChangeNoticeUpgrade)

public:
    QString name() const override { return QStringLiteral("change notices"); }
    QString summary() const override;
    QStringList missing(Connection &connection) const override;
    void apply(Connection &connection) const override;
};
