/*
 * Works out ranges of whole months and years around a given day.
 */
#include "DateRange.h"

DateRange DateRange::thisMonth(QDate today)
{
    const QDate first(today.year(), today.month(), 1);
    return {first, first.addMonths(1).addDays(-1)};
}

DateRange DateRange::lastMonth(QDate today)
{
    // Stepping from the first of the month fits any length: 2024-03-31 gives 2024-02-01 to
    // 2024-02-29.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    return {first, first.addMonths(1).addDays(-1)};
}

DateRange DateRange::thisYear(QDate today)
{
    return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
}
