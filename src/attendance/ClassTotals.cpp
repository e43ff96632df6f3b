/*
 * Works out a class's length and the new total, each wrapped into one day.
 */
#include "ClassTotals.h"

#include "TimeOfDay.h"

namespace {

qint64 timeOfDay(qint64 ms)
{
    // % keeps the sign: 23:00 to 01:00 gives -22 h, and a day added makes 2 h.
    const qint64 rest = ms % TimeOfDay::msPerDay;
    return rest < 0 ? rest + TimeOfDay::msPerDay : rest;
}

} // namespace

ClassTotals ClassTotals::of(qint64 start, qint64 end, qint64 accumulatedBefore)
{
    ClassTotals totals;
    totals.length = timeOfDay(end - start);
    totals.accumulated = timeOfDay(totals.length + accumulatedBefore);
    return totals;
}
