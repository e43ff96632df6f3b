/*
 * Holds the connection, table and fields that the stores' schemas share.
 */
#include "StoreHistorySchema.h"

StoreHistorySchema::StoreHistorySchema(Connection &connection, QString table, FieldDefs fields)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}
