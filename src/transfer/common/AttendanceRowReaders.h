#pragma once

#include <memory>

class AttendanceRowReader;
class AttendanceStore;

// Chooses how the attendance table's rows are read.
namespace AttendanceRowReaders {

// SQLite's own interface where the connection's handle allows it (SqliteRowReader), else
// Qt's driver (QueryRowReader). Throws DatabaseError when the table cannot be read.
std::unique_ptr<AttendanceRowReader> open(AttendanceStore &store);

} // namespace AttendanceRowReaders
