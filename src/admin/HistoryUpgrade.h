#pragma once

#include "UpgradeStep.h"

// The history of the attendance table: its table, triggers and (PostgreSQL) the function
// that writes it with the administrator's rights.
class HistoryUpgrade : public UpgradeStep
{
public:
    QString name() const override { return QStringLiteral("history"); }
    QString summary() const override;
    QStringList missing(Connection &connection) const override;
    void apply(Connection &connection) const override;
};
