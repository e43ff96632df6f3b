#pragma once

#include "UpgradeStep.h"

#include <QCoreApplication>

// A key of the attendance table's own that stays with each record (SQLite: an INTEGER
// PRIMARY KEY that VACUUM keeps), so that the history's record keys always name the
// same record. Every row keeps its row id.
class StableKeyUpgrade : public UpgradeStep
{
    Q_DECLARE_TR_FUNCTIONS(StableKeyUpgrade)

public:
    QString name() const override { return QStringLiteral("stable key"); }
    QString summary() const override;
    QStringList missing(Connection &connection) const override;
    void apply(Connection &connection) const override;
};
