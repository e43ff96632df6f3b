#pragma once

#include <QString>

class Connection;

// One step of bringing an existing database up to date: the triggers by which the
// desks of a PostgreSQL server learn of each other's changes (PostgresChangeTrigger).
// Idempotent; nothing to do on SQLite, whose desks need no triggers.
class ChangeNoticeStep
{
public:
    enum class Result { Added, AlreadyThere, NotNeeded };

    explicit ChangeNoticeStep(QString table);

    QString name() const { return QStringLiteral("change notices"); }
    // Throws DatabaseError when the triggers cannot be read or created.
    Result apply(Connection &connection) const;
    // What the step did, for the console.
    QString describe(Result result, const Connection &connection) const;

private:
    QString m_table;
};
