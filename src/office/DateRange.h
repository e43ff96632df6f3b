#pragma once

#include <QDate>

// A range of dates, both ends included, and the quick picks of the report window.
struct DateRange
{
    QDate from;
    QDate to;

    static DateRange thisMonth(QDate today);
    static DateRange lastMonth(QDate today);
    static DateRange thisYear(QDate today);

    bool operator==(const DateRange &) const = default;
};
