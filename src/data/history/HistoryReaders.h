#pragma once

#include "HistoryRows.h"

#include <QString>

#include <memory>

class Connection;

namespace HistoryReaders {

// The entries of the history table on the connection's store: SQLite's or libpq's own
// interface where the driver allows it, else the driver's queries.
std::unique_ptr<HistoryRows> open(Connection &connection, const QString &historyTable);

} // namespace HistoryReaders
