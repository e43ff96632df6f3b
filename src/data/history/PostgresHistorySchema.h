#pragma once

#include "StoreHistorySchema.h"

// PostgreSQL's history: statement triggers whose function runs with the rights of its
// owner (the administrator), takes only kaoqin's kinds of change, and chains a statement's
// entries in one go behind a one-row head that writers queue on; desks may only read the
// history.
class PostgresHistorySchema final : public StoreHistorySchema
{
public:
    using StoreHistorySchema::StoreHistorySchema;

    QStringList missing() const override;
    QStringList installStatements() const override;

    // The statement that sets the head to the newest entry, for a caller that wrote the
    // entries itself with the triggers put aside (a restore).
    static QString headFromNewestSql(const QString &table);

private:
    QList<Object> objects() const;
    QString functionBody() const;
    QString currentSchema() const;
    QStringList missingTriggers() const;
};
