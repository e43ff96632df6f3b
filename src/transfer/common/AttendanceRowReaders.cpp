/*
 * Asks SqliteRowReader first whether it can read the store's connection, and falls back to
 * QueryRowReader.
 */
#include "AttendanceRowReaders.h"

#include "AttendanceStore.h"
#include "QueryRowReader.h"
#include "SqliteRowReader.h"

std::unique_ptr<AttendanceRowReader> AttendanceRowReaders::open(AttendanceStore &store)
{
    if (SqliteRowReader::canRead(store.database()))
        return std::make_unique<SqliteRowReader>(store);
    return std::make_unique<QueryRowReader>(store);
}
