#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Connection;

// One change that brings an existing database up to what this version of kaoqin makes.
// Steps are independent of each other and safe to apply again: apply() on a database
// that needs nothing changes nothing. check reports what missing() says. A step that does
// not concern a store (a PostgreSQL feature on SQLite) reports nothing missing there and
// does nothing. init applies every step to a table it creates.
class UpgradeStep
{
public:
    virtual ~UpgradeStep() = default;

    // A short name for messages ("history").
    virtual QString name() const = 0;
    // One line: what the step adds.
    virtual QString summary() const = 0;
    // What is missing or not as kaoqin made it, one line each; empty when nothing is
    // needed. Throws DatabaseError when it cannot tell.
    virtual QStringList missing(Connection &connection) const = 0;
    // Throws DatabaseError; the database is then as it was.
    virtual void apply(Connection &connection) const = 0;
};

// Every step, in the order upgrade applies them.
std::vector<std::unique_ptr<UpgradeStep>> upgradeSteps();
