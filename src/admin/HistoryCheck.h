#pragma once

class Connection;

// What check says of the history: the upgrade steps that are missing, and whether the
// chain of entries is intact. False when something was removed or changed afterwards.
namespace HistoryCheck {

bool run(Connection &connection);

} // namespace HistoryCheck
