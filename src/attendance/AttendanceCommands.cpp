#include "AttendanceCommands.h"

#include "AttendanceTable.h"
#include "ClassTotals.h"
#include "Connection.h"
#include "Table.h"
#include "TimeOfDay.h"

#include <optional>

namespace {

// The kind of change the history records for the writes of one command.
std::optional<Connection::Action> recordedAs(Table &table, const QString &kind)
{
    if (Connection *connection = table.connection())
        return std::optional<Connection::Action>(std::in_place, *connection, kind);
    return std::nullopt;
}

} // namespace

namespace AttendanceCommands {

void registerEntry(Table &table, const QString &name, const QString &major, const QString &teacher)
{
    const auto recorded = recordedAs(table, QStringLiteral("register"));
    // By name, so a column dragged in the grid cannot change which fields are filled.
    table.insertWithValues({{AttendanceTable::name, name},
                            {AttendanceTable::major, major},
                            {AttendanceTable::teacher, teacher}});
}

void stampTime(Table &table, const QString &field, QTime time, const QLocale &locale)
{
    const auto recorded = recordedAs(table, QStringLiteral("stamp"));
    table.edit();
    // Through the long time format, as typed text would go: the stamp keeps whole seconds.
    table.setFieldText(field, TimeOfDay::formatLong(time, locale), locale);
    table.post();
}

void totalTime(Table &table)
{
    const auto recorded = recordedAs(table, QStringLiteral("total"));
    table.edit();
    const qint64 accumulated = TimeOfDay::millisecondsOf(table.fieldValue(AttendanceTable::accumulated));
    const qint64 start = TimeOfDay::millisecondsOf(table.fieldValue(AttendanceTable::classStart));
    const qint64 end = TimeOfDay::millisecondsOf(table.fieldValue(AttendanceTable::classEnd));
    const ClassTotals totals = ClassTotals::of(start, end, accumulated);
    table.setFieldValue(AttendanceTable::classLength, TimeOfDay::fromMilliseconds(totals.length));
    table.setFieldValue(AttendanceTable::accumulated, TimeOfDay::fromMilliseconds(totals.accumulated));
    table.post();
}

} // namespace AttendanceCommands
