#include "AttendanceCommands.h"

#include "AttendanceTable.h"
#include "ClassTotals.h"
#include "Table.h"
#include "TimeOfDay.h"

namespace AttendanceCommands {

void registerEntry(Table &table, const QString &name, const QString &major, const QString &teacher)
{
    // By name, so a column dragged in the grid cannot change which fields are filled.
    table.insertWithValues({{AttendanceTable::name, name},
                            {AttendanceTable::major, major},
                            {AttendanceTable::teacher, teacher}},
                           ChangeKind::Register);
}

void stampTime(Table &table, const QString &field, QTime time, const QLocale &locale)
{
    table.edit();
    // Through the long time format, as typed text would go: the stamp keeps whole seconds.
    table.setFieldText(field, TimeOfDay::formatLong(time, locale), locale);
    table.post(ChangeKind::Stamp);
}

void totalTime(Table &table)
{
    table.edit();
    const qint64 accumulated = TimeOfDay::millisecondsOf(table.fieldValue(AttendanceTable::accumulated));
    const qint64 start = TimeOfDay::millisecondsOf(table.fieldValue(AttendanceTable::classStart));
    const qint64 end = TimeOfDay::millisecondsOf(table.fieldValue(AttendanceTable::classEnd));
    const ClassTotals totals = ClassTotals::of(start, end, accumulated);
    table.setFieldValue(AttendanceTable::classLength, TimeOfDay::fromMilliseconds(totals.length));
    table.setFieldValue(AttendanceTable::accumulated, TimeOfDay::fromMilliseconds(totals.accumulated));
    table.post(ChangeKind::Total);
}

} // namespace AttendanceCommands
