#pragma once

#include "AttendanceRowReader.h"

#include <QSqlQuery>

// Rows in batches by key, values turned into their kinds by the store's engine. Each
// batch is one statement fetched whole within the connection's statement limit; a
// forward-only query would wait on the server for every row, without that limit.
class QueryRowReader : public AttendanceRowReader
{
public:
    static constexpr int batchRows = 10'000;

    explicit QueryRowReader(AttendanceStore &store);

    bool next() override;

private:
    bool nextBatch();

    QSqlQuery m_first;
    QSqlQuery m_following; // the rows after a key
    QSqlQuery *m_batch = nullptr;
    int m_batchRows = 0;
    QVariant m_lastKey;
};
