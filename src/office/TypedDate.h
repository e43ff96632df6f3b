#pragma once

#include <QDate>
#include <QString>

// A date typed into the report window: empty (no bound), a date that exists, or text
// that is none. Takes 20240301, 2024-03-01, 2024/3/1 and 2024.3.1; a date the calendar
// does not have (20240230, 20241301, 00000000) is refused, never moved to another day.
struct TypedDate
{
    enum class State { Empty, Valid, NotADate, NoSuchDay };

    State state = State::Empty;
    QDate date;

    static TypedDate read(const QString &text);
    bool isValid() const { return state == State::Valid; }
    bool isEmpty() const { return state == State::Empty; }
};
