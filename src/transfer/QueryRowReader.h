#pragma once

#include "AttendanceRowReader.h"

#include <QSqlQuery>

// Rows through a forward-only query, values turned into their kinds by the store's
// dialect (PostgreSQL fetches them one row at a time in this mode).
class QueryRowReader : public AttendanceRowReader
{
public:
    explicit QueryRowReader(AttendanceStore &store);

    bool next() override;

private:
    QSqlQuery m_query;
};
