#pragma once

#include "ParadoxRowWriter.h"

#include <QString>

#include <memory>

class AttendanceStore;

// The writer for the store's connection: PostgreSQL takes the rows in COPY statements of
// many rows, SQLite row by row through one prepared insert on its own interface
// (in-process, where a round trip costs nothing), any other connection through Qt's
// prepared insert.
namespace ParadoxRowWriters {

// source names the file in messages.
std::unique_ptr<ParadoxRowWriter> create(AttendanceStore &store, const QString &source);

} // namespace ParadoxRowWriters
