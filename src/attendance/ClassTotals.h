#pragma once

#include <QtGlobal>

// The total time command's arithmetic, in whole milliseconds of one day. A class that
// ends before it starts ran across midnight, so its length is taken modulo one day.
struct ClassTotals
{
    qint64 length = 0;
    qint64 accumulated = 0;

    static ClassTotals of(qint64 start, qint64 end, qint64 accumulatedBefore);
};
