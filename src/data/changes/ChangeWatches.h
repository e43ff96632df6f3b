#pragma once

#include <QString>

#include <memory>

class ChangeWatch;
class Connection;

// Builds the change watch that the connection's engine offers.
namespace ChangeWatches {

// SQLite's data version, PostgreSQL's notices where the table's triggers send them (else
// a poll of the server's snapshot).
std::unique_ptr<ChangeWatch> create(Connection &connection, const QString &table);

} // namespace ChangeWatches
