/*
 * Computes any command of the sequence, and any row state, from the seed and an index alone,
 * without stored progress. The worker takes its commands from command(), while the checker takes
 * the expected fields from rowAfter(). Both rest on timesOf(), so they agree across processes as
 * long as the seed is the same. The step numbers in command() and rowAfter() have to match: a
 * change to one needs the same change in the other.
 */
#include "CrashPlan.h"

#include "ClassTotals.h"
#include "TimeOfDay.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace {

constexpr qint64 msPerSecond = 1000;
constexpr qint64 msPerMinute = 60 * msPerSecond;
constexpr qint64 msPerHour = 60 * msPerMinute;

QTime at(qint64 ms)
{
    return TimeOfDay::fromMilliseconds(ms);
}

} // namespace

QString CrashPlan::Command::text() const
{
    switch (kind) {
    case Kind::Register: return QStringLiteral("register %1").arg(name);
    case Kind::TypeAccumulated: return QStringLiteral("accumulated %1 %2").arg(name, TimeOfDay::toStorage(time));
    case Kind::ClassStart: return QStringLiteral("start %1 %2").arg(name, time.toString(u"HH:mm:ss"));
    case Kind::ClassEnd: return QStringLiteral("end %1 %2").arg(name, time.toString(u"HH:mm:ss"));
    case Kind::Total: return QStringLiteral("total %1").arg(name);
    }
    return {};
}

CrashPlan::CrashPlan(quint64 seed)
    : m_seed(seed)
{
}

QString CrashPlan::rowName(qint64 row)
{
    // Eight bytes, the size of the name field.
    return QStringLiteral("c%1").arg(row, 7, 10, QLatin1Char('0'));
}

QString CrashPlan::major()
{
    return QStringLiteral("会计");
}

QString CrashPlan::teacher()
{
    return QStringLiteral("王老师");
}

// Rounds up, because a row exists from its first command on: index 0 gives 0 rows, 1 to 8 give 1,
// and 9 gives 2.
qint64 CrashPlan::rowsBefore(qint64 index)
{
    return (index + commandsPerRow - 1) / commandsPerRow;
}

// With 10 commands, row 0 gets 10 clamped to 8, row 1 gets 2, and row 2 gets -6 clamped to 0.
int CrashPlan::stepsOfRow(qint64 row, qint64 commands)
{
    return int(std::clamp<qint64>(commands - row * commandsPerRow, 0, commandsPerRow));
}

CrashPlan::RowTimes CrashPlan::timesOf(qint64 row) const
{
    // A fresh generator for each call, seeded with both halves of the seed and of the row, makes
    // the times independent of which rows were asked for before. The order of the draws below is
    // part of the plan; swapping two of them changes the times for a given seed.
    const std::array<quint32, 4> seeds{quint32(m_seed), quint32(m_seed >> 32), quint32(row), quint32(row >> 32)};
    QRandomGenerator random(seeds.data(), qsizetype(seeds.size()));
    const auto seconds = [&](qint64 from, qint64 span) { return from + qint64(random.bounded(quint32(span / msPerSecond))) * msPerSecond; };
    // Whole seconds for the stamps, which keep no milliseconds; the second class is
    // longer than the first, so its total changes both times again.
    const qint64 accumulated = qint64(random.bounded(quint32(20 * msPerHour)));
    // The ranges keep both classes within one day: the first starts before 12:00 and lasts under 3
    // hours, the second starts before 16:10 and lasts under 4, so it ends before 20:10.
    const qint64 start1 = seconds(6 * msPerHour, 6 * msPerHour);
    const qint64 length1 = seconds(30 * msPerMinute, 150 * msPerMinute);
    const qint64 start2 = seconds(start1 + length1 + 10 * msPerMinute, 60 * msPerMinute);
    const qint64 length2 = seconds(length1 + msPerSecond, msPerHour);
    return {at(accumulated), at(start1), at(start1 + length1), at(start2), at(start2 + length2)};
}

CrashPlan::Command CrashPlan::command(qint64 index) const
{
    Command command;
    command.index = index;
    command.row = index / commandsPerRow;
    command.name = rowName(command.row);
    const RowTimes times = timesOf(command.row);
    // Index 13 is 1 * 8 + 5: row 1, start of its second class.
    switch (index % commandsPerRow) {
    case 0: command.kind = Kind::Register; break;
    case 1: command.kind = Kind::TypeAccumulated; command.time = times.accumulated; break;
    case 2: command.kind = Kind::ClassStart; command.time = times.start1; break;
    case 3: command.kind = Kind::ClassEnd; command.time = times.end1; break;
    case 4: command.kind = Kind::Total; break;
    case 5: command.kind = Kind::ClassStart; command.time = times.start2; break;
    case 6: command.kind = Kind::ClassEnd; command.time = times.end2; break;
    case 7: command.kind = Kind::Total; break;
    }
    return command;
}

// Replays the commands of the row in memory. Step 0, the register, is the initial filling, so the
// loop begins at 1 and steps = 1 returns a row with only its three texts. Date and Status stay
// empty throughout.
QVariantList CrashPlan::rowAfter(qint64 row, int steps) const
{
    enum { Name, Major, Teacher, Date, Start, End, Length, Accumulated, Status, FieldCount };
    QVariantList values(FieldCount);
    values[Name] = rowName(row);
    values[Major] = major();
    values[Teacher] = teacher();
    const RowTimes times = timesOf(row);
    // Works on the fields as they stand when it is called: at step 7 it sees the second class's
    // times and the accumulated time that step 4 left.
    const auto total = [&] {
        const ClassTotals totals = ClassTotals::of(TimeOfDay::toMilliseconds(values[Start].toTime()),
                                                   TimeOfDay::toMilliseconds(values[End].toTime()),
                                                   TimeOfDay::toMilliseconds(values[Accumulated].toTime()));
        values[Length] = at(totals.length);
        values[Accumulated] = at(totals.accumulated);
    };
    for (int step = 1; step < steps; ++step) {
        switch (step) {
        case 1: values[Accumulated] = times.accumulated; break;
        case 2: values[Start] = times.start1; break;
        case 3: values[End] = times.end1; break;
        case 5: values[Start] = times.start2; break;
        case 6: values[End] = times.end2; break;
        case 4:
        case 7: total(); break;
        }
    }
    return values;
}
