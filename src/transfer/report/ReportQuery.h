#pragma once

#include "Report.h"

class AttendanceStore;

// Builds a report with the sums computed in the database (one GROUP BY over the
// table), so that a large table reports quickly. Lines are ordered by their labels
// as Chinese is sorted (by reading).
// Without a date range, the rows that have no date follow, a line for each student,
// major or teacher, in the same order.
namespace ReportQuery {

// Throws DatabaseError when the table cannot be read. Filter texts are bound values.
Report run(AttendanceStore &store, Report::Grouping grouping, std::optional<QDate> from, std::optional<QDate> to,
           const Report::Filters &filters = {});

} // namespace ReportQuery
